import type { Nodes, Root, RootContent, Table } from 'mdast';
import { describe, expect, it } from 'vitest';
import { BlockDocument, cutChunks, splitChunks } from '../../src/renderers/markdown/blocks';
import GithubSlugger from 'github-slugger';
import { buildDocumentView, scannedHeadingTexts, Slugger } from '../../src/renderers/markdown/documentView';
import { limitNesting, nodeText, parseMarkdown, withMarkdownSyntax } from '../../src/renderers/markdown/parse';
import { parseNestedLists } from '../../src/renderers/markdown/nestedLists';

/** A tree without positions, plus each top-level node's absolute start line. */
function shape(nodes: RootContent[], lines: number[]): string {
  const strip = (node: Nodes): unknown => {
    const { position: _position, ...rest } = node as Nodes & { position?: unknown };
    if ('children' in rest) return { ...rest, children: (rest.children as Nodes[]).map(strip) };
    return rest;
  };
  return JSON.stringify(nodes.map((node, i) => [lines[i], strip(node)]), null, 1);
}

function whole(source: string): string {
  const nodes = parseMarkdown(source).children;
  return shape(nodes, nodes.map((n) => n.position!.start.line));
}

function byBlocks(source: string): string {
  const doc = new BlockDocument(source);
  doc.advance(Number.POSITIVE_INFINITY);
  return blocksOf(doc);
}

/** The parsed runs' nodes with their document lines, in the same shape as a whole parse. */
function blocksOf(doc: BlockDocument): string {
  const nodes: RootContent[] = [];
  const lines: number[] = [];
  doc.parsed.forEach((chunk, i) => {
    chunk!.nodes.forEach((node, k) => {
      nodes.push(node);
      lines.push(doc.chunks[i].line - 1 + chunk!.lines[k]);
    });
  });
  return shape(nodes, lines);
}

// Pieces that reach across blank lines, or look as if they might.
const PIECES = [
  '# Title', 'Setext\n===', 'Para "quoted" text -- dash...', 'Para ends with a quote "', "'single' start",
  '```\ncode\n\n# not a heading\n```', '```js\nopen fence never closed', '~~~~\n```\n\n~~~~', '   ```\nindented fence\n\n   ```',
  '$$\n\\frac{1}{2}\n\n$$', '$$x$$ inline', '<!--\ncomment\n\n# hidden\n-->', '<!-- paperlark:stepper -->', '<div>\nhtml\n\n*after*',
  '<script>\nx\n\ny\n</script>', '<pre>\na\n\nb</pre>', '- a\n- b', '- a\n\n- b', '1. one\n2. two', '3. three', '- item\n\n  continued\n\n  ```\n  fenced\n\n  ```',
  '- item\n  ```\n  open in item', '> quote\n> more', '> [!NOTE] Title\n> body', '> ```\n> in quote', 'lazy\ncontinuation',
  '| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |', 'See [ref] and [text][ref] and [^n].', '[ref]: https://example.com', '[^n]: A note\n\n    indented note',
  '    indented code\n\n    more', '---', '***', 'Text\n---', '## Q: one?', 'Answer.', '## Pros', '## Cons', '* star', '+ plus',
  '1986. A year', '-', '\ttab code', 'www.example.com and https://x.y', '[toc]', '<details>\n\n## inside\n\n</details>', '    ```\n\nx', '- a\n  - b\n\n    ```\n    deep\n\n    ```', '> a\n```\nlazy fence', '  - x\n\n ```\ny', '1. x\n\n   ~~~\n   t\n\n~~~', '[^n]:\n    ```\n    c\n\n    ```', '- x\n  Setext\n  ---', '<div>', '</div>', '| x |\n|---|\nrow', 'A line with `code` and ``` inline', '- [ ] task\n- [x] done', '>', '> - list in quote\n>\n> - more', 'text  \nbreak', '<?php\n\n?>', '<!X\n\n>', '<![CDATA[\n\n]]>', '$$$\n$$\n\n$$$',
];

function rng(seed: number) {
  return () => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return seed / 0x7fffffff;
  };
}

describe('block-wise parsing', () => {
  it('gives the same tree as parsing the whole text', () => {
    const random = rng(7);
    for (let n = 0; n < 600; n += 1) {
      const count = 2 + Math.floor(random() * 8);
      const parts: string[] = [];
      for (let k = 0; k < count; k += 1) parts.push(PIECES[Math.floor(random() * PIECES.length)]);
      const seps = parts.map(() => (random() < 0.75 ? '\n\n' : random() < 0.5 ? '\n' : '\n\n\n'));
      const source = parts.map((p, k) => p + seps[k]).join('');
      expect(byBlocks(source), source).toBe(whole(source));
    }
  }, 60_000);

  it.each([
    ['front matter', '---\ntitle: x\n\nmore: y\n---\n\n# Head\n\ntext'],
    ['unclosed front matter', '---\ntitle: x\n\n# Head'],
    ['list item with lazy line, then an indented fence', '- a\nlazy\n\n  ```\n  code\n\nout\n\n  ```\n\nafter'],
    ['list closed by text, then an indented fence', '- ```\n  code\ntext\n  ```\n  code\n\nstill code?\n\n```\n\nafter'],
    ['footnote defined after use', 'Use[^late].\n\nMiddle.\n\n[^late]: Defined late.'],
    ['reference defined in a list', 'See [x].\n\n- [x]: /url\n\nEnd [x].'],
    ['heading texts with quotes', '# "One"\n\nText\n\n# "One"'],
    ['a table that occurs twice', '| a | b |\n|:-|-:|\n| 1 | 2 |\n\ntext\n\n| a | b |\n|:-|-:|\n| 1 | 2 |'],
    ['CRLF line endings', '# A\r\n\r\ntext\r\n\r\n- a\r\n\r\n- b\r\n'],
  ])('%s', (_, source) => {
    expect(byBlocks(source)).toBe(whole(source));
  });

  it('gives every place in the document its own nodes, also where a text repeats', () => {
    const doc = new BlockDocument('# Intro\n\ntext\n\n# Intro\n\nmore');
    doc.advance(Number.POSITIVE_INFINITY);
    const [first, , second] = doc.parsed.map((chunk) => chunk!.nodes[0]);
    expect(second).toEqual(first);
    expect(second).not.toBe(first);
  });

  it('cuts between top-level blocks but not inside fences, math, raw HTML or lists', () => {
    const texts = (source: string) => splitChunks(source).chunks.map((c) => c.text);
    expect(texts('# A\n\ntext\n\n```\nx\n\ny\n```\n\n- a\n\n- b\n\nend')).toEqual(['# A\n\n', 'text\n\n```\nx\n\ny\n```\n\n- a\n\n- b\n\n', 'end']);
    expect(splitChunks('a\n\nb\n\nc').chunks.map((c) => c.line)).toEqual([1, 3, 5]);
  });
});

describe('block-wise parsing after an edit', () => {
  // Edits that open or close blocks reaching far (fences, comments, lists), join or split chunks,
  // and add or remove definitions used elsewhere.
  const INSERTS = ['x', '\n', '\n\n', '```\n', '<!--', '-->', '- ', '# ', '[ref]: /u\n\n', '[^n]: note\n\n', '    ', '---\n', '$$\n', '>', '\r\n'];

  function edit(source: string, random: () => number): string {
    const at = Math.floor(random() * (source.length + 1));
    const cut = random() < 0.4 ? Math.floor(random() * 12) : 0;
    const insert = random() < 0.3 ? '' : INSERTS[Math.floor(random() * INSERTS.length)];
    return source.slice(0, at) + insert + source.slice(Math.min(source.length, at + cut));
  }


  it('cuts and parses the edited text as a fresh document would, keeping unchanged chunks', () => {
    const random = rng(11);
    for (let n = 0; n < 150; n += 1) {
      const parts: string[] = [];
      for (let k = 0; k < 6 + Math.floor(random() * 10); k += 1) parts.push(PIECES[Math.floor(random() * PIECES.length)]);
      let source = parts.join('\n\n') + '\n';
      let doc = new BlockDocument(source);
      doc.advance(Number.POSITIVE_INFINITY);
      for (let step = 0; step < 4; step += 1) {
        const next = edit(source, random);
        const edited = new BlockDocument(next, doc);
        const fresh = cutChunks(next);
        expect(edited.chunks, next).toEqual(fresh.chunks);
        expect(edited.scans, next).toEqual(fresh.scans);
        edited.advance(Number.POSITIVE_INFINITY);
        expect(blocksOf(edited), next).toBe(whole(next));
        source = next;
        doc = edited;
      }
    }
  }, 120_000);

  it('keeps the trees of later repeats when an edit changes one occurrence of a repeated text', () => {
    const source = Array.from({ length: 6 }, (_, i) => `## Intro\n\ntext ${i}\n`).join('\n');
    const doc = new BlockDocument(source);
    doc.advance(Number.POSITIVE_INFINITY);
    const edited = new BlockDocument(source.replace('## Intro', '## Intro, edited'), doc);
    edited.advance(Number.POSITIVE_INFINITY);
    const renewed = edited.parsed.filter((p) => !doc.parsed.includes(p));
    expect(renewed.map((p) => p!.nodes[0].type)).toEqual(['heading']);
    // Every place still has nodes of its own.
    const nodes = edited.parsed.flatMap((p) => p!.nodes);
    expect(new Set(nodes).size).toBe(nodes.length);
    // An edit that brings the text back takes a copy, not a tree another place shows.
    const back = new BlockDocument(source, edited);
    back.advance(Number.POSITIVE_INFINITY);
    const again = back.parsed.flatMap((p) => p!.nodes);
    expect(new Set(again).size).toBe(again.length);
    expect(blocksOf(back)).toBe(whole(source));
  });

  it('keeps the nodes of chunks the edit did not touch and moves their lines', () => {
    const source = '# A\n\ntext one\n\n# B\n\ntext two\n\n# C\n\ntext three\n';
    const doc = new BlockDocument(source);
    doc.advance(Number.POSITIVE_INFINITY);
    const edited = new BlockDocument(source.replace('text two', 'text\n\ntwo'), doc);
    edited.advance(Number.POSITIVE_INFINITY);
    const first = (d: BlockDocument, text: string) => d.parsed[d.chunks.findIndex((c) => c.text.startsWith(text))]!.nodes[0];
    expect(first(edited, '# A')).toBe(first(doc, '# A'));
    expect(first(edited, '# C')).toBe(first(doc, '# C'));
    expect(first(edited, 'text\n')).not.toBe(first(doc, 'text two'));
    expect(edited.chunks.find((c) => c.text.startsWith('# C'))!.line).toBe(11);
  });
});

describe('long tables', () => {
  const rows = (n: number) => Array.from({ length: n }, (_, i) => `| ${i} | *v${i}* \\| x | \`c${i % 7}\` |`).join('\n');
  const table = (header: string, n: number) => `Before.\n\n${header}\n| ---: | :--- | --- |\n${rows(n)}\n\nAfter.\n`;
  const strip = (node: Nodes): unknown => {
    const { position: _position, ...rest } = node as Nodes & { position?: unknown };
    if ('children' in rest) return { ...rest, children: (rest.children as Nodes[]).map(strip) };
    return rest;
  };

  /** The top-level nodes as the reading view shows them, a long table's runs put back into one table. */
  function shown(doc: BlockDocument): unknown[] {
    return buildDocumentView(doc).items.flatMap((item) => {
      if (item.kind === 'semantic') return item.covered.map(strip);
      if (!item.rows || item.node.type !== 'table') return [strip(item.node)];
      return [strip({ ...item.node, children: [...item.node.children, ...item.rows.flatMap((part) => part.table.children)] })];
    });
  }
  const wholeNodes = (source: string) => parseMarkdown(source).children.map(strip);

  it('are cut into runs of rows, each parsed under the header and shown as the one table a whole parse gives', () => {
    const source = table('| n | value | code |', 1500);
    const doc = new BlockDocument(source);
    doc.advance(Number.POSITIVE_INFINITY);
    const runs = doc.chunks.filter((c) => c.head !== undefined);
    expect(runs.length).toBeGreaterThan(5);
    expect(runs.every((c) => c.head === '| n | value | code |\n| ---: | :--- | --- |\n')).toBe(true);
    expect(shown(doc)).toEqual(wholeNodes(source));
    // A run's line is the line of its first row, which its table starts at.
    doc.chunks.forEach((chunk, i) => {
      if (chunk.head === undefined) return;
      const table = doc.parsed[i]!.nodes[0] as Table;
      const n = Number((table.children[0].children[0].children[0] as { value: string }).value);
      expect(chunk.line + doc.parsed[i]!.lines[0] - 1).toBe(n + 5);
      expect(source.split('\n')[n + 4].startsWith(`| ${n} |`)).toBe(true);
    });
  }, 60_000);

  it('keep the runs of rows not parsed yet with the table, in its box, not in the page', () => {
    const source = table('| n | value | code |', 1500);
    const doc = new BlockDocument(source);
    const first = doc.chunks.findIndex((_, i) => doc.chunks[i + 1]?.head !== undefined);
    const after = doc.chunks.findIndex((c, i) => i > first && c.head === undefined);
    for (let i = 0; i <= first; i += 1) doc.build(i);
    const view = buildDocumentView(doc);
    const boxed = view.items.find((item) => item.kind === 'semantic' && item.hit.kind === 'richTable');
    expect(boxed?.kind === 'semantic' && boxed.pending).toEqual({ from: first + 1, to: after, rows: doc.chunks[after].line - doc.chunks[first + 1].line });
    // The page waits only for what follows the table.
    expect(view.gaps.map((gap) => [gap.from, gap.to])).toEqual([[after, doc.chunks.length]]);
    // Rows come from the table's start on: a later run brings in those before it.
    doc.build(first + 3);
    const next = buildDocumentView(doc).items.find((item) => item.kind === 'semantic');
    expect(next?.kind === 'semantic' && next.pending?.from).toBe(first + 4);
    doc.advance(Number.POSITIVE_INFINITY);
    const whole = buildDocumentView(doc);
    expect(whole.items.some((item) => item.kind === 'semantic' && item.pending)).toBe(false);
    expect(whole.gaps).toEqual([]);
  });

  it('after an edit to a row or to the header, match a fresh parse', () => {
    const source = table('| n | value | code |', 800);
    const doc = new BlockDocument(source);
    doc.advance(Number.POSITIVE_INFINITY);
    for (const next of [
      source.replace('| 400 |', '| four hundred |'),
      source.replace('| ---: | :--- | --- |', '| :---: | --- | ---: |'),
      source.replace('| 401 |', '\n| 401 |'),
      source.replace('| n | value | code |', 'Not a table any more'),
    ]) {
      const edited = new BlockDocument(next, doc);
      expect(edited.chunks, next.slice(0, 80)).toEqual(cutChunks(next).chunks);
      edited.advance(Number.POSITIVE_INFINITY);
      expect(shown(edited), next.slice(0, 80)).toEqual(wholeNodes(next));
    }
  }, 60_000);
});

describe('deep nesting', () => {
  it('goes no deeper than the deepest level kept, outside code only', () => {
    const quotes = `${'>'.repeat(300)} deep\n`;
    expect(limitNesting(quotes)).toBe(`${'>'.repeat(64)} deep\n`);
    const list = Array.from({ length: 100 }, (_, i) => `${'  '.repeat(i)}- level ${i}`).join('\n');
    const limited = limitNesting(list).split('\n');
    expect(limited.slice(0, 65)).toEqual(list.split('\n').slice(0, 65));
    expect(limited[99]).toBe(`${' '.repeat(128)}- level 99`);
    const fenced = `\`\`\`\n${' '.repeat(200)}- kept\n\`\`\`\n${list}`;
    expect(limitNesting(fenced).split('\n')[1]).toBe(`${' '.repeat(200)}- kept`);
    // Ordinary text is untouched.
    const plain = '> a\n>> b\n\n    code\n';
    expect(limitNesting(plain)).toBe(plain);
    // A deep line is found after other lines, with any line break, and not inside a line.
    for (const eol of ['\n', '\r\n']) {
      expect(limitNesting(`text${eol}${' '.repeat(130)}code${eol}\t> ${quotes}`)).toBe(`text${eol}${' '.repeat(128)}code${eol}\t> ${'>'.repeat(63)} deep\n`);
    }
    const inside = `text ${' '.repeat(130)}- x ${'>'.repeat(70)}\n`;
    expect(limitNesting(inside)).toBe(inside);
  });

  it('parses runs deep in a list apart into the tree the whole text gives, positions included', () => {
    const syntax = withMarkdownSyntax();
    const direct = (text: string) => syntax.runSync(syntax.parse(text));
    let parts = 0;
    const banded = (text: string) => {
      parts = 0;
      return syntax.runSync(
        parseNestedLists(text, (part) => {
          parts += 1;
          return syntax.parse(part) as Root;
        }),
      );
    };
    const ladder = (n: number, step = '  ', marker = '-', text = (i: number) => `item ${i}`) =>
      Array.from({ length: n }, (_, i) => `${step.repeat(i)}${marker} ${text(i)}`).join('\n');
    const deep = ladder(40);
    const cases = [
      limitNesting(ladder(300)),
      `${limitNesting(ladder(300))}\n`,
      `${deep}\n\nA paragraph after.\n`,
      `${deep}\n\n- an outer item after a blank line\n`,
      `${deep}\n- an outer item\n  - and its child\n`,
      `${deep}\n    - an item part-way out\n`,
      // A line further out that a paragraph continues lazily, and one that still belongs to an item
      // after a blank line: parsed whole.
      `${deep}\n      lazy text\n`,
      `${deep}\n\n${' '.repeat(40)}more of a deep item\n`,
      ladder(30, '    ', '*', (i) => `*stressed* item ${i} with \`code\``),
      ladder(30, '  ', '+', (i) => (i === 20 ? '```' : `item ${i}`)),
      `${ladder(20)}\n${' '.repeat(40)}- [ ] a task\n${' '.repeat(40)}- [x] done`,
      ladder(30, '   ', '1.'),
      `${deep}\n\n[ref]: https://example.org\n`,
      ladder(40, '  ', '- >'),
      Array.from({ length: 40 }, (_, i) => `${'  '.repeat(i)}- loose ${i}\n`).join('\n'),
      `${deep.replace(/\n/g, '\r\n')}\r\n`,
    ];
    const apart: number[] = [];
    for (const text of cases) {
      expect(JSON.stringify(banded(text)), text.slice(0, 60)).toBe(JSON.stringify(direct(text)));
      apart.push(parts);
    }
    // The deep ladders were parsed in parts.
    expect(apart.slice(0, 6).every((n) => n > 2)).toBe(true);
  });
});

describe('heading ids', () => {
  it('are the ones github-slugger gives, repeats and collisions with earlier suffixes included', () => {
    const texts = ['Intro', 'intro', 'Intro-1', 'Intro', 'Ünïcödé & Co.', '', '', 'a b  c', 'Intro 1', 'intro-1-1', 'Intro', 'Ünïcödé & Co.'];
    const github = new GithubSlugger();
    const expected = texts.map((text) => github.slug(text));
    // Twice: the second time the text-to-slug step is remembered.
    for (let round = 0; round < 2; round += 1) {
      const ours = new Slugger();
      expect(texts.map((text) => ours.slug(text))).toEqual(expected);
    }
  });
});

describe('heading texts from the line scan', () => {
  it('come as the parser reads them over the views after the first, all at once where a table of contents shows them', () => {
    // Unique texts: the parsed texts are remembered across documents.
    const tag = `t${Date.now()}`;
    const raws = Array.from({ length: 400 }, (_, i) => `\`${tag}\` part *${i}*`);
    const expected = raws.map((raw) => nodeText(parseMarkdown(`## ${raw}`).children[0] as Nodes));
    const body = raws.map((raw) => `## ${raw}\n\nText of the part.\n`).join('\n');
    for (const toc of [false, true]) {
      const doc = new BlockDocument(toc ? `[toc]\n\n${body}` : body.replaceAll(tag, `${tag}x`));
      doc.advance(0, 10, 1);
      let view = buildDocumentView(doc);
      expect(view.headingTextsDone).toBe(toc);
      for (let round = 0; round < 1000 && !view.headingTextsDone; round += 1) view = buildDocumentView(doc, view);
      expect(view.headingTextsDone).toBe(true);
      expect(view.headings.map((h) => h.text)).toEqual(toc ? expected : expected.map((text) => text.replaceAll(tag, `${tag}x`)));
    }
  });


  it('are the texts the parser gives, for plain text and for punctuation it makes typographic', () => {
    const raws = ["Don't stop", 'a -- b', 'wait...', 'C# and F# (2.0) / notes', 'user@example.com', '50% = half + more', 'x | y {z}', '`code` and *stress*', 'A &amp; B'];
    const parsed = raws.map((raw) => nodeText(parseMarkdown(`## ${raw}`).children[0] as Nodes));
    expect(scannedHeadingTexts(raws.map((raw) => ({ depth: 2, raw })))).toEqual(parsed);
  });
});

import type { RootContent } from 'mdast';
import { describe, expect, it } from 'vitest';
import { resolveDiagramSource } from '../../src/renderers/markdown/diagramSource';
import { EXPORT_STYLESHEET, markdownToHtmlDocument, markdownToHtmlFragment, markdownToPlainText } from '../../src/renderers/markdown/exportMarkdown';
import { isActiveContentUrl, isRelativeDocumentLink, normalizeWebAddress } from '../../src/renderers/markdown/links';
import { extractSourceHeadings, formatMarkdownTables, markdownTableTemplate, mermaidFence, mermaidTemplates } from '../../src/renderers/markdown/markdownTools';
import { buildFootnotes, buildSlugMap, headingEntries, nodeText, parseMarkdown } from '../../src/renderers/markdown/parse';
import { splitSemanticBlocks, type PreviewBlock } from '../../src/renderers/markdown/semanticBlocks';

const blocks = (source: string) => splitSemanticBlocks(parseMarkdown(source).children);
const summary = (list: PreviewBlock[]) =>
  list.map((b) => (b.kind === 'plain' ? `plain:${b.nodes.map((n) => n.type).join(',')}` : `${b.hit.kind}@${b.hit.confidence}`));

describe('semantic blocks', () => {
  it.each([
    ['front matter with fields', '---\ntitle: "Notes"\ntags:\n  - a\ndraft: \'no\'\n---\n\nText', ['frontmatter@1', 'plain:paragraph']],
    ['front matter with only nested values', '---\ntags:\n  - a\n---\n\nText', ['plain:yaml,paragraph']],
    ['NOTE callout with title', '> [!NOTE] Heads up\n> Body text', ['callout@1']],
    ['lower-case note marker', '> [!note] Heads up\n> Body text', ['plain:blockquote']],
    ['stepper under Setup, capped', '## Setup\n\n1. Install it\n2. Open it\n3. Run it', ['stepper@0.95']],
    ['stepper under Background', '## Background\n\n1. Install it\n2. Open it\n3. Run it', ['stepper@0.82']],
    ['two imperative steps without a title', '1. Install it\n2. Run it', ['stepper@0.6']],
    ['three imperative steps without a title', '1. Install it\n2. Open it\n3. Run it', ['stepper@0.7']],
    ['unordered list never a stepper', '## Setup\n\n- Install it\n- Open it\n- Run it', ['plain:heading,list']],
    ['pros and cons at one depth', '## Pros\n\n- fast\n\n## Cons\n\n- big', ['comparison@0.85']],
    ['pros and cons at two depths', '## Pros\n\n- fast\n\n### Cons\n\n- big', ['plain:heading,list,heading,list']],
    ['two question headings', '## Q: One?\n\nA.\n\n## Q: Two?\n\nB.', ['faq@0.9']],
    ['one question heading', '## Q: One?\n\nA.', ['plain:heading,paragraph']],
    ['table with one data row', '| a | b |\n|---|---|\n| 1 | 2 |', ['plain:table']],
    ['table with two data rows', '| a | b |\n|---|---|\n| x | 2 |\n| y | 3 |', ['richTable@0.85']],
    ['stepper directive', '<!-- paperlark:stepper -->\n\n1. Alpha\n2. Beta', ['stepper@1']],
    ['directive before a paragraph', '<!-- paperlark:stepper -->\n\nJust text.', ['plain:paragraph']],
    ['capitalised rich-table directive', '<!-- paperlark:RICHTABLE -->\n\n| a |\n|---|\n| 1 |', ['plain:table']],
    ['rich-table directive', '<!-- paperlark:richTable -->\n\n| a |\n|---|\n| 1 |', ['richTable@1']],
  ])('%s', (_, source, expected) => {
    expect(summary(blocks(source))).toEqual(expected);
  });

  it('carries the data each kind renders', () => {
    const [fm] = blocks('---\ntitle: "Notes"\ndraft: \'no\'\n---');
    expect(fm.kind === 'semantic' && fm.hit.data).toMatchObject({ fields: [{ key: 'title', value: 'Notes' }, { key: 'draft', value: 'no' }] });
    const [callout] = blocks('> [!WARNING]\n> Line one\n>\n> More');
    expect(callout.kind === 'semantic' && callout.hit.data).toMatchObject({ type: 'WARNING', title: null });
    if (callout.kind === 'semantic' && callout.hit.data.kind === 'callout') {
      expect(callout.hit.data.body.map((n) => nodeText(n))).toEqual(['Line one', 'More']);
    }
    const [faq] = blocks('## Q: One?\n\nA.\n\n## Notes\n\nstill A\n\n### Q: deeper\n\n## Q) Two?\n\nB.\n\n# Top');
    expect(faq.kind === 'semantic' && faq.hit.consumed).toBe(7);
    if (faq.kind === 'semantic' && faq.hit.data.kind === 'faq') {
      expect(faq.hit.data.items.map((i) => [i.question, i.answer.length])).toEqual([['One?', 4], ['Two?', 1]]);
    }
  });

  it('marks numeric columns after removing separators, currency and percent signs', () => {
    const [table] = blocks('| v | w | x |\n|---|---|---|\n| 1,200 | 0x1F | 1 |\n| $5 | -3 | |\n| 40 % | 1e3 | n/a |');
    expect(table.kind === 'semantic' && table.hit.data).toMatchObject({ numericColumns: [true, true, false] });
  });
});

describe('parser and derived tables', () => {
  it('slugs repeated headings with counters, including headings inside quotes', () => {
    const tree = parseMarkdown('# Intro\n\n## Intro\n\n> ### Intro\n\n## "Quoted" -- text');
    const slugs = buildSlugMap(tree);
    expect([...slugs.values()]).toEqual(['intro', 'intro-1', 'intro-2', 'quoted--text']);
    expect(headingEntries(tree, slugs).map((h) => h.id)).toEqual(['intro', 'intro-1', 'quoted--text']);
    expect(headingEntries(tree, slugs)[2].text).toBe('“Quoted” — text');
  });

  it('numbers footnotes by first definition and ignores later duplicates', () => {
    const tree = parseMarkdown('See[^a] and[^b].\n\n[^b]: Bee.\n[^a]: Ay.\n[^b]: Again.');
    const notes = buildFootnotes(tree);
    expect([...notes].map(([id, n]) => [id, n.num, nodeText({ children: n.children })])).toEqual([
      ['b', 1, 'Bee.'],
      ['a', 2, 'Ay.'],
    ]);
  });

  it('caches trees by the exact text, keeping eight', () => {
    const first = parseMarkdown('cache probe 0');
    expect(parseMarkdown('cache probe 0')).toBe(first);
    for (let i = 1; i <= 8; i += 1) parseMarkdown(`cache probe ${i}`);
    expect(parseMarkdown('cache probe 0')).not.toBe(first);
  });

  it.each([
    ['mermaid', 'graph TD\nA-->B', 'graph TD\nA-->B'],
    ['MMD', '', ''],
    ['flowchart', 'A --> B', 'flowchart TD\nA --> B'],
    ['graph', '  graph LR\nA-->B', '  graph LR\nA-->B'],
    ['flowchart', 'graphics --> B', 'flowchart TD\ngraphics --> B'],
    ['state', 'stateDiagram-v2\n[*] --> A', 'stateDiagram-v2\n[*] --> A'],
    ['state', '[*] --> A', 'stateDiagram-v2\n[*] --> A'],
    ['sequence', 'sequencediagram\nA->>B: hi', 'sequencediagram\nA->>B: hi'],
    ['sankey', 'a,b,1', 'sankey-beta\na,b,1'],
    ['xy', 'xychart-beta\nbar [1]', 'xychart-beta\nbar [1]'],
    ['git', 'commit', 'gitGraph\ncommit'],
    ['python', 'print(1)', null],
    [null, 'text', null],
  ])('resolveDiagramSource(%s, %j)', (lang, code, expected) => {
    expect(resolveDiagramSource(lang, code)).toBe(expected);
  });

  it.each([
    ['sibling.md', true],
    ['docs/guide.md#part', true],
    ['  ', false],
    ['https://example.com', false],
    ['mailto:a@b.c', false],
    ['//cdn.example.com/x', false],
    ['/abs/path.md', false],
    ['#section', false],
    ['?q=1', false],
  ])('isRelativeDocumentLink(%j) is %s', (href, expected) => {
    expect(isRelativeDocumentLink(href)).toBe(expected);
  });

  it('refuses script and embedded-document addresses, and normalises web addresses', () => {
    expect(['javascript:alert(1)', ' JaVa\tScRiPt:x', 'data:text/html,<b>', 'vbscript:x'].map(isActiveContentUrl)).toEqual([true, true, true, true]);
    expect(isActiveContentUrl('https://example.com')).toBe(false);
    expect(normalizeWebAddress('example.com')).toBe('https://example.com/');
    expect(normalizeWebAddress('localhost:5173/x')).toBe('http://localhost:5173/x');
    expect(normalizeWebAddress('notes')).toBeNull();
    expect(normalizeWebAddress('ftp://example.com')).toBeNull();
  });
});

describe('export and authoring helpers', () => {
  it('turns Markdown into plain text block by block', () => {
    expect(markdownToPlainText('# Title\n\nText')).toBe('Title\n\nText\n');
    expect(markdownToPlainText('- one\n- **two**\n\n"quoted"...\n\n<div>x</div>')).toBe('onetwo\n\n“quoted”…\n\n<div>x</div>\n');
  });

  it('writes a standalone page with the escaped title and the export stylesheet', () => {
    const page = markdownToHtmlDocument('# Hi\n\n<script>alert(1)</script>', 'A & <B> "c"');
    expect(page).toBe(
      '<!doctype html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n' +
        '<meta name="viewport" content="width=device-width, initial-scale=1">\n' +
        '<title>A &amp; &lt;B&gt; &quot;c&quot;</title>\n' +
        `<style>\n${EXPORT_STYLESHEET}\n</style>\n</head>\n<body>\n<h1>Hi</h1>\n</body>\n</html>\n`,
    );
    expect(EXPORT_STYLESHEET.split('\n')[0]).toBe('  :root { color-scheme: light dark; }');
    expect(EXPORT_STYLESHEET.split('\n')).toHaveLength(12);
    expect(markdownToHtmlDocument('x')).toContain('<title>Document</title>');
    expect(markdownToHtmlFragment('$x^2$ and `a`')).toBe('<p><code class="language-math math-inline">x^2</code> and <code>a</code></p>');
  });

  it('formats pipe tables', () => {
    const source = '| a | b |\n| :--- | ---: |\n| long cell | x |';
    expect(formatMarkdownTables(source)).toBe('| a         | b    |\n| :-------- | ---: |\n| long cell | x    |');
    const single = '| a | b |\n| - | - |\n| long cell | x |';
    expect(formatMarkdownTables(single)).toBe(single);
    expect(formatMarkdownTables('Intro\r\n|x|y|\r\n|---|:---:|\r\n|1|\r\nafter')).toBe('Intro\n| x   | y     |\n| --- | :---: |\n| 1   |       |\nafter');
  });

  it('writes table templates, outlines and diagram fences', () => {
    expect(markdownTableTemplate()).toBe('| Column 1 | Column 2 | Column 3 |\n| --- | --- | --- |\n| Cell | Cell | Cell |\n| Cell | Cell | Cell |\n');
    expect(markdownTableTemplate(1, 1)).toBe('| Column 1 |\n| --- |\n| Cell |\n');
    expect(extractSourceHeadings('# A\n\ntext\n\n###### F\n\n> ## quoted')).toEqual([
      { depth: 1, text: 'A', line: 1 },
      { depth: 6, text: 'F', line: 5 },
    ]);
    expect(mermaidTemplates.map((t) => t.label)).toHaveLength(17);
    expect(mermaidTemplates[2].code).toBe('classDiagram\n  class Document {\n    +path\n    +format\n  }\n  class Preview\n  Document --> Preview');
    expect(mermaidTemplates[9].code).toBe('mindmap\n  root((Paperlark))\n    Source\n    Preview\n    Local files');
    expect(mermaidFence()).toBe('```mermaid\nflowchart TD\n  Start([Start]) --> Step[Review document]\n  Step --> Done([Done])\n```\n');
  });
});

// Keeps the detector honest about nodes it has no position for.
it('groups nodes without positions', () => {
  const nodes: RootContent[] = [{ type: 'paragraph', children: [{ type: 'text', value: 'x' }] }];
  expect(summary(splitSemanticBlocks(nodes))).toEqual(['plain:paragraph']);
});

it('keeps a line too long for inline parsing as plain text, at its line', () => {
  const line = 'a *b* '.repeat(20_000);
  const tree = parseMarkdown(`# Head\n\n${line}\n\nafter *x*`);
  expect(tree.children.map((n) => [n.type, n.position?.start.line])).toEqual([['heading', 1], ['paragraph', 3], ['paragraph', 5]]);
  expect(nodeText(tree.children[1])).toBe(line);
  expect(tree.children[2]).toMatchObject({ children: [{ value: 'after ' }, { type: 'emphasis' }] });
});

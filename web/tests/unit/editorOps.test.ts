import { describe, expect, it } from 'vitest';
import {
  applyHeadingLevel,
  applyInlineWrap,
  applyInsertBlock,
  applyLinePrefix,
  buildImageEmbed,
  buildMarkdownLink,
  centredScrollTop,
  formatHtmlSource,
  formatSource,
  needsRecentre,
  parseGoToLine,
  sourceDiagnostics,
  type TextEdit,
} from '../../src/editor/ops';

/** Marks a selection in a sample: "[" and "]" around it, "|" for a caret. */
function parse(marked: string): { text: string; from: number; to: number } {
  const caret = marked.indexOf('|');
  if (caret >= 0) return { text: marked.replace('|', ''), from: caret, to: caret };
  const from = marked.indexOf('[');
  const to = marked.indexOf(']') - 1;
  return { text: marked.replace('[', '').replace(']', ''), from, to };
}

function mark(edit: TextEdit): string {
  const { text, anchor, head } = edit;
  if (anchor === head) return `${text.slice(0, anchor)}|${text.slice(anchor)}`;
  const [a, b] = [Math.min(anchor, head), Math.max(anchor, head)];
  return `${text.slice(0, a)}[${text.slice(a, b)}]${text.slice(b)}`;
}

describe('toolbar text operations', () => {
  it.each([
    ['bold keeps white space outside the markers', 'say[  word ]now', '**', 'say  **[word]** now'],
    ['bold with an empty selection leaves the caret between the markers', 'a|b', '**', 'a**|**b'],
    ['a selection of only spaces becomes the markers', 'a[   ]b', '*', 'a*|*b'],
    ['inline code around a word', 'run [ls] now', '`', 'run `[ls]` now'],
    ['strikethrough across lines', '[one\ntwo]', '~~', '~~[one\ntwo]~~'],
  ])('wrap: %s', (_name, sample, marker, expected) => {
    const { text, from, to } = parse(sample);
    expect(mark(applyInlineWrap(text, { from, to }, marker, marker))).toBe(expected);
  });

  it.each([
    ['Heading 2 on a level-3 heading', '### Ti|tle', 2, '## Ti|tle'],
    ['Paragraph removes the marks', '### Ti|tle', 0, 'Ti|tle'],
    ['Heading 1 on a plain line, caret moves along', 'intro\nTi|tle', 1, 'intro\n# Ti|tle'],
    ['seven hashes are not a heading and stay as text', '####### x|', 6, '###### ####### x|'],
    ['Paragraph with the caret inside the removed marks', '#|# Title', 0, '|Title'],
  ])('heading: %s', (_name, sample, level, expected) => {
    const { text, from, to } = parse(sample);
    expect(mark(applyHeadingLevel(text, { from, to }, level))).toBe(expected);
  });

  it.each([
    ['bullet on the line of the selection start', 'one\nt[wo\nthr]ee', '- ', 'one\n- t[wo\nthr]ee'],
    ['task list on the first line', 'a|b', '- [ ] ', '- [ ] a|b'],
  ])('line prefix: %s', (_name, sample, prefix, expected) => {
    const { text, from, to } = parse(sample);
    expect(mark(applyLinePrefix(text, { from, to }, prefix))).toBe(expected);
  });

  it.each([
    ['code block in the middle of a line starts a new line', 'ab|cd', '```\n\n```', 4, 'ab\n```\n|\n```cd'],
    ['code block at a line start needs no break', 'x\n|y', '```\n\n```', 4, 'x\n```\n|\n```y'],
    ['horizontal rule, caret after it, selection kept after', 'a[bc]', '---\n', undefined, 'a\n---\n|bc'],
  ])('insert block: %s', (_name, sample, block, caret, expected) => {
    const { text, from, to } = parse(sample);
    expect(mark(applyInsertBlock(text, { from, to }, block, caret))).toBe(expected);
  });
});

describe('formatting', () => {
  it('indents HTML by its tags, keeping short elements on one line', () => {
    expect(formatHtmlSource('<div><p>Hi</p><br><span>a</span></div>')).toBe('<div>\n  <p>Hi</p>\n  <br>\n  <span>a</span>\n</div>\n');
  });

  it.each([
    ['declarations, comments and self-closed tags do not open a level', '<!DOCTYPE html><html><!-- note --><img src="a"/><meta charset="utf-8"></html>', '<!DOCTYPE html>\n<html>\n  <!-- note -->\n  <img src="a"/>\n  <meta charset="utf-8">\n</html>\n'],
    ['CRLF and stray closing tags never go below depth 0', '</p>\r\n<ul>\r\n<li>x</li>\r\n</ul>', '</p>\n<ul>\n  <li>x</li>\n</ul>\n'],
    ['text between tags is trimmed onto its own line', '<div>\n  hello\n  <b>x</b> world </div>', '<div>\n  hello\n  <b>x</b>\n  world\n</div>\n'],
  ])('HTML: %s', (_name, source, expected) => {
    expect(formatHtmlSource(source)).toBe(expected);
  });

  it.each([
    ['trailing blanks, CRLF and extra final lines', 'a  \r\nb\t\n\n\n', 'a\nb\n'],
    ['adds the one final line break', 'x', 'x\n'],
    ['already formatted text is unchanged', 'x\n', 'x\n'],
  ])('plain and Markdown: %s', (_name, source, expected) => {
    expect(formatSource('markdown', source)).toBe(expected);
  });
});

describe('sourceDiagnostics', () => {
  const summary = (language: string, text: string) => sourceDiagnostics(language, text).map((d) => [d.severity, d.message, d.from, d.to]);

  it('reports unbalanced HTML in position order', () => {
    expect(summary('html', '<div><span></div>')).toEqual([
      ['warning', '<div> is not closed.', 0, 5],
      ['warning', '<span> is not closed.', 5, 11],
      ['warning', 'Closing </div> does not match <span>.', 11, 17],
    ]);
  });

  it.each([
    ['trailing white space, per line', 'markdown', 'a  \nb\t\nc', [['info', 'Trailing whitespace.', 1, 3], ['info', 'Trailing whitespace.', 5, 6]]],
    ['nothing for plain text', 'plain', 'a  \n', []],
    ['a closing tag without an opening one', 'html', '<p>x</p></b>', [['warning', 'Closing </b> has no opening tag.', 8, 12]]],
    ['void, self-closed, comments and declarations are skipped', 'html', '<!DOCTYPE html><br><img/><!-- <div> --><p></p>', []],
    ['tag names compare without case', 'html', '<DIV></div>', []],
  ])('%s', (_name, language, text, expected) => {
    expect(summary(language, text)).toEqual(expected);
  });

  it('carries its source name', () => {
    expect(sourceDiagnostics('markdown', 'x ')[0]).toMatchObject({ source: 'Paperlark' });
  });
});

describe('links and images', () => {
  it.each([
    ['[', 'docs', 'https://x.test', '[docs](https://x.test)'],
    ['![', 'logo', 'a.png', '![logo](a.png)'],
    ['[', '', 'https://x.test', '[link](https://x.test)'],
    ['![', '', 'a.png', '![image](a.png)'],
  ] as const)('buildMarkdownLink(%s, %j, %s)', (prefix, text, address, expected) => {
    expect(buildMarkdownLink(prefix, text, address)).toBe(expected);
  });

  it.each([
    ['html', '<img src="data:image/png;base64,AA" alt="" />'],
    ['markdown', '![](data:image/png;base64,AA)'],
  ])('a pasted image in %s', (language, expected) => {
    expect(buildImageEmbed(language, 'data:image/png;base64,AA')).toBe(expected);
  });
});

describe('centring and go to line', () => {
  it.each([
    ['a line in the middle of the text', 1000, 20, 400, 5000, 810],
    ['near the top the target clamps at 0', 100, 20, 400, 5000, 0],
    ['near the end the target clamps at the last scroll position', 4950, 20, 400, 5000, 4600],
    ['a block taller than the viewport starts at its top', 1000, 600, 400, 5000, 1000],
    ['a text shorter than the viewport never scrolls', 50, 20, 400, 300, 0],
  ])('%s', (_name, top, height, viewport, scrollHeight, expected) => {
    expect(centredScrollTop(top, height, viewport, scrollHeight)).toBe(expected);
  });

  it('measures again only while more than 2 px off, at most five times', () => {
    expect([needsRecentre(100, 103, 0), needsRecentre(100, 102, 0), needsRecentre(100, 300, 4), needsRecentre(100, 300, 5)]).toEqual([true, false, true, false]);
  });

  it.each([
    ['12', 40, 12],
    ['0', 40, 1],
    ['999', 40, 40],
    [' 7 ', 40, 7],
    ['abc', 40, null],
    ['', 40, null],
  ])('go to line %j of %i', (value, lines, expected) => {
    expect(parseGoToLine(value, lines)).toBe(expected);
  });
});

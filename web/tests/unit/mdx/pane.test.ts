import { describe, expect, it } from 'vitest';
import { errorLabel, errorPlace } from '../../../src/renderers/mdx/errorCard';
import { FRAME_POLICY, frameDocument } from '../../../src/renderers/mdx/frameDocument';
import { documentFolder } from '../../../src/renderers/mdx/links';
import { readMdxMessage } from '../../../src/renderers/mdx/messages';
import { mdxHeadings } from '../../../src/renderers/mdx/outline';

describe('the error card', () => {
  it.each([
    ['bare-import', 'Bare import not allowed', 'Hint: import relative files only — like ./Chart.jsx or ../shared/Footer.tsx.'],
    ['remote-import', 'Remote import not allowed', 'Hint: MDX cannot import remote URLs in the document viewer. Use HTML for that.'],
    ['absolute-path', 'Absolute path not allowed', 'Hint: use a relative path like ./component.jsx.'],
    ['bad-extension', 'Unsupported import extension', 'Hint: import only .mdx .md .js .jsx .ts .tsx files.'],
    ['escapes-root', "Import escapes the file's folder", "Hint: the import must stay inside this file's folder."],
    ['unreadable', 'Could not read import', 'Hint: check the file exists and is readable.'],
    ['too-large', 'Import too large', 'Hint: split the import into smaller files.'],
    ['syntax', 'MDX syntax error', 'Hint: check the MDX syntax — JSX expressions must be balanced.'],
    ['internal', 'MDX runtime error', 'Hint: try reloading the document.'],
    ['bad-specifier', 'MDX preview error', null],
    ['something-else', 'MDX preview error', null],
  ])('%s: %s', (kind, label, hint) => {
    expect(errorLabel(kind)).toEqual({ label, hint });
  });

  it('names the place by line and column when known', () => {
    expect([errorPlace({ line: 3, column: 5 }), errorPlace({ line: 3 }), errorPlace({ column: 5 }), errorPlace({})]).toEqual(['line 3:col 5', 'line 3', 'col 5', null]);
  });
});

describe('messages from the frame', () => {
  const frame = {} as Window;
  const other = {} as Window;
  const read = (data: unknown, source: Window = frame) => readMdxMessage({ source, data } as MessageEvent, frame, 's1');
  const base = { sessionId: 's1' };
  it.each([
    ['a link', { ...base, type: 'paperlark:mdx-link', href: './b.mdx', newTab: false }, { type: 'link', href: './b.mdx', newTab: false }],
    ['a link without newTab', { ...base, type: 'paperlark:mdx-link', href: './b.mdx' }, null],
    ['a runtime error', { ...base, type: 'paperlark:mdx-runtime-error', name: 'TypeError', message: 'x', stack: '' }, { type: 'runtime-error', name: 'TypeError', message: 'x', stack: '' }],
    ['a runtime error with a number for a message', { ...base, type: 'paperlark:mdx-runtime-error', name: 'E', message: 1, stack: '' }, null],
    ['find-open', { ...base, type: 'paperlark:mdx-find-open' }, { type: 'find-open' }],
    ['a find result', { ...base, type: 'paperlark:mdx-find-result', requestId: 2, count: 3, activeIndex: 0 }, { type: 'find-result', requestId: 2, count: 3, activeIndex: 0 }],
    ['a find result without a count', { ...base, type: 'paperlark:mdx-find-result', requestId: 2, activeIndex: 0 }, null],
    ['another session', { sessionId: 's2', type: 'paperlark:mdx-find-open' }, null],
    ['another prefix', { ...base, type: 'paperlark:interactive-html-find-open' }, null],
    ['an unknown type', { ...base, type: 'paperlark:mdx-compiled' }, null],
    ['not an object', 'paperlark:mdx-find-open', null],
  ])('%s', (_name, data, expected) => {
    expect(read(data)).toEqual(expected);
  });

  it('ignores a right message from another window', () => {
    expect(read({ ...base, type: 'paperlark:mdx-find-open' }, other)).toBeNull();
    expect(readMdxMessage({ source: frame, data: { ...base, type: 'paperlark:mdx-find-open' } } as MessageEvent, null, 's1')).toBeNull();
  });
});

describe('the frame document', () => {
  it('carries the policy, the title, the root and the runtime with the session id', () => {
    const html = frameDocument('abc-123');
    expect(html.startsWith('<!doctype html>')).toBe(true);
    expect(html).toContain(`<meta http-equiv="Content-Security-Policy" content="${FRAME_POLICY}">`);
    expect(FRAME_POLICY).toBe("default-src 'none'; script-src 'unsafe-inline' blob:; style-src 'unsafe-inline'; img-src data:; font-src data:; base-uri 'none'; form-action 'none'");
    expect(html).toContain('<title>MDX preview</title>');
    expect(html).toContain('<div id="root"></div>');
    expect(html).toMatch(/<script data-pk-mdx-bridge>[^]*"abc-123"[^]*<\/script>/);
    expect(html).not.toContain('__PK_SESSION_ID__');
    expect(html.match(/<\/script/g)).toHaveLength(1);
  });

  it('refuses a session id that could break out of the script', () => {
    expect(() => frameDocument('x"</script>')).toThrow();
  });

  it('takes the look of the pane without letting it close the style element', () => {
    expect(frameDocument('a', { color: 'red</style><script>', fontFamily: '"Inter", serif' })).toContain(':root{color:red/stylescript;font-family:"Inter", serif}');
  });
});

describe('around the pane', () => {
  it.each([
    ['/home/u/docs/a.mdx', '/home/u/docs'],
    ['/a.mdx', '/'],
    ['C:\\docs\\a.mdx', 'C:\\docs'],
    ['a.mdx', 'a.mdx'],
  ])('the folder of %s is %s', (path, folder) => {
    expect(documentFolder(path)).toBe(folder);
  });

  it('outlines the ATX headings outside front matter and fenced code', () => {
    const source = ['---', '# not a heading', '---', "import A from './a.jsx'", '# Title', '', '```md', '## inside code', '```', '### Third ###', '#nope'].join('\n');
    expect(mdxHeadings(source)).toEqual([
      { depth: 1, text: 'Title', line: 5 },
      { depth: 3, text: 'Third', line: 10 },
    ]);
  });
});

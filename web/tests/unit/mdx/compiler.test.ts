// @vitest-environment node
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { scanImports, resolveImport, type ImportHost } from '../../../src/renderers/mdx/imports';
import { compileMdx, resolveSyntheticModuleId, syntheticModuleId } from '../../../src/renderers/mdx/mdxCompiler';

const ROOT = mkdtempSync(join(tmpdir(), 'pk-mdx-'));
afterAll(() => rmSync(ROOT, { recursive: true, force: true }));

function write(rel: string, text: string): string {
  const path = join(ROOT, rel);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
  return path;
}

/** The host's linked-file rules over real files: inside the root and existing, else nothing. */
const host: ImportHost = {
  async grantRelativeFile(docPath, rel, rootEntry) {
    const path = resolve(dirname(docPath), rel);
    const inside = !relative(dirname(rootEntry ?? docPath), path).startsWith('..');
    try {
      readFileSync(path);
      return inside ? path : null;
    } catch {
      return null;
    }
  },
  async readGrantedText(path) {
    try {
      return readFileSync(path, 'utf8');
    } catch {
      return null;
    }
  },
};

describe('the import scanner', () => {
  it.each([
    ["import Chart from './Chart.jsx'", ['./Chart.jsx']],
    ['import { A, B as C } from "./parts/ab.tsx";', ['./parts/ab.tsx']],
    ["  import * as All from './all.js'", ['./all.js']],
    ["import './side-effect.js'", ['./side-effect.js']],
    ["const x = await import('./lazy.mdx')", []],
    ["import('./lazy.mdx')", ['./lazy.mdx']],
    ["import ( \"./spaced.md\" )", ['./spaced.md']],
    ["export { Thing } from './thing.ts'", ['./thing.ts']],
    ["export * from './all.ts'", ['./all.ts']],
    ["import A from './mixed.jsx\"", []],
    ['import A from `./tick.jsx`', []],
    ['text import A from "./inline.jsx"', []],
    ['import {\n  A\n} from "./multi.jsx"', []],
    ["# Title\n\nimport A from 'react'\n\nimport B from './b.jsx'", ['react', './b.jsx']],
  ])('%j', (source, expected) => {
    expect(scanImports(source)).toEqual(expected);
  });
});

describe('resolving an import', () => {
  const doc = write('docs/page.mdx', '# Page');
  write('docs/ok.jsx', 'export default 1');
  write('docs/big.js', 'x'.repeat(2_000_001));
  write('outside.jsx', 'export default 1');
  const root = dirname(doc);

  it.each([
    ['', 'bad-specifier', 'Empty import specifier.'],
    [42, 'bad-specifier', 'Empty import specifier.'],
    ['./' + 'a'.repeat(1020) + '.js', 'bad-specifier', 'Invalid import specifier.'],
    ['./a\0.js', 'bad-specifier', 'Invalid import specifier.'],
    ['https://example.com/x.js', 'remote-import', 'MDX cannot import "https://example.com/x.js" — remote imports are not allowed.'],
    ['data:text/javascript,1', 'remote-import', 'MDX cannot import "data:text/javascript,1" — remote imports are not allowed.'],
    ['react', 'bare-import', 'MDX cannot import "react" — bare package imports are not allowed. Use a relative path inside the opened file\'s folder.'],
    ['/etc/x.js', 'absolute-path', 'MDX cannot import "/etc/x.js" — absolute paths are not allowed.'],
    ['../outside.jsx', 'escapes-root', 'MDX import "../outside.jsx" is outside the opened file\'s folder.'],
    ['./a/../ok.jsx', 'escapes-root', 'MDX import "./a/../ok.jsx" is outside the opened file\'s folder.'],
    ['./data.json', 'bad-extension', 'MDX import "./data.json" must end in one of .mdx .md .js .jsx .ts .tsx'],
    ['./missing.jsx', 'escapes-root', 'MDX import "./missing.jsx" is outside the opened file\'s folder.'],
    ['./big.js', 'too-large', 'MDX import "./big.js" exceeds the 2 MB cap.'],
  ])('%j is refused as %s', async (specifier, kind, message) => {
    await expect(resolveImport(specifier, doc, doc, host)).rejects.toMatchObject({ kind, message });
  });

  it('a granted file that cannot be read is "unreadable"; a good one gives its text and path', async () => {
    const unreadable: ImportHost = { grantRelativeFile: host.grantRelativeFile, readGrantedText: async () => null };
    await expect(resolveImport('./ok.jsx', doc, doc, unreadable)).rejects.toMatchObject({ kind: 'unreadable', message: 'MDX could not read "./ok.jsx".' });
    await expect(resolveImport('./ok.jsx', doc, doc, host)).resolves.toEqual({ source: 'export default 1', path: join(root, 'ok.jsx') });
  });
});

describe('synthetic module ids', () => {
  it.each([
    ['/home/u/docs/a.mdx', 'https://mdx.paperlark.invalid/home/u/docs/a.mdx'],
    ['C:\\Users\\u\\My Docs\\a.mdx', 'https://mdx.paperlark.invalid/C%3A/Users/u/My%20Docs/a.mdx'],
    ['//server/share/#1?.mdx', 'https://mdx.paperlark.invalid/server/share/%231%3F.mdx'],
    ['', 'https://mdx.paperlark.invalid/document.mdx'],
  ])('%j → %s', (path, id) => {
    expect(syntheticModuleId(path)).toBe(id);
    expect(new URL(id).hostname.endsWith('.invalid')).toBe(true);
  });

  it('resolves specifiers against the parent id and keeps ids as they are', () => {
    const parent = syntheticModuleId('/d/My Docs/a.mdx');
    expect(resolveSyntheticModuleId('./parts/B c.tsx', parent)).toBe(syntheticModuleId('/d/My Docs/parts/B c.tsx'));
    expect(resolveSyntheticModuleId(parent, 'https://mdx.paperlark.invalid/x')).toBe(parent);
  });
});

describe('compileMdx', () => {
  it('compiles the document and its imports depth first, each file once, under the ids the modules ask for', async () => {
    write('site/parts/Box.tsx', "import { label } from './label.ts';\nexport function Box({ n }: { n: number }) { return <b>{label}{n}</b>; }\n");
    write('site/parts/label.ts', "export const label: string = 'n=';\n");
    write('site/Chart.jsx', "import { Box } from './parts/Box.tsx';\nexport default function Chart() { return <><Box n={1} /></>; }\n");
    write('site/nested.mdx', "import { Box } from './parts/Box.tsx'\n\n## Nested <Box n={2} />\n");
    const doc = write('site/page.mdx', "---\ntitle: T\n---\nimport Chart from './Chart.jsx'\nimport Nested from './nested.mdx'\nimport Again from './Chart.jsx'\n\n# Hi $x$\n\n<Chart />\n<Nested />\n");
    const result = await compileMdx(readFileSync(doc, 'utf8'), { documentPath: doc, rootPath: dirname(doc), host });
    if (!result.ok) throw new Error(result.error.message);
    const id = (rel: string) => syntheticModuleId(join(ROOT, 'site', rel));
    expect(result.entryId).toBe(id('page.mdx'));
    expect(Object.keys(result.modules)).toEqual([id('parts/label.ts'), id('parts/Box.tsx'), id('Chart.jsx'), id('nested.mdx'), id('page.mdx')]);
    const entry = result.modules[id('page.mdx')]!;
    expect(entry.kind).toBe('mdx');
    expect(entry.code.startsWith('const __pkRequire = arguments[1];\n')).toBe(true);
    expect(entry.code).not.toContain('await import(');
    expect(entry.code).toContain(`__pkRequire(_resolveDynamicMdxSpecifier('./Chart.jsx'))`);
    const box = result.modules[id('parts/Box.tsx')]!;
    expect(box.kind).toBe('cjs');
    expect(box.code).toContain('createElement(');
    expect(box.code).not.toContain(': number');
  });

  it.each([
    ['a component with a syntax error is a syntax error with Sucrase\'s message', 'import B from "./Broken.jsx"\n\n<B />', { kind: 'syntax', message: 'Error transforming Broken.jsx: Unexpected token, expected ";" (1:19)', line: 1, column: 19 }],
    ['a package import is refused before anything compiles', "import React from 'react'\n\n# x", { kind: 'bare-import' }],
    ['an MDX syntax error is internal, with its line and column', '# x\n\n<Foo', { kind: 'internal', line: 3, column: 5 }],
  ])('%s', async (_name, source, expected) => {
    write('bad/Broken.jsx', 'export default () => <div>\n  <b>x</b>;\n');
    const doc = write('bad/page.mdx', source);
    const result = await compileMdx(source, { documentPath: doc, rootPath: dirname(doc), host });
    expect(result.ok).toBe(false);
    expect(!result.ok && result.error).toMatchObject(expected);
  });
});

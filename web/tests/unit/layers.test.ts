// @vitest-environment node
import { resolve } from 'node:path';
import { ESLint } from 'eslint';
import { expect, it } from 'vitest';

const root = resolve(__dirname, '../..');

it.each([
  ['src/views/frame/Planted.tsx', '../../host/bridge', 'a view reaches the host only through host/index or host/port'],
  ['src/views/frame/Planted.tsx', '../../host/desktop', 'a view reaches the host only through host/index or host/port'],
  ['src/views/frame/Planted.tsx', '../../renderers/markdown/MarkdownSplitPane', 'views reach renderers only through renderers/registry'],
  ['src/renderers/markdown/Planted.ts', '../../views/frame/Frame', 'a renderer may not import views/'],
  ['src/renderers/markdown/Planted.ts', '../../app/App', 'a renderer may not import app/'],
  ['src/renderers/web/Planted.tsx', '../../views/kit/ModalShell', null],
  ['src/renderers/markdown/Planted.ts', '../pdf/PdfViewer', 'a renderer may not import another renderer (markdown -> pdf)'],
  ['src/model/Planted.ts', '../views/Toasts', 'the model may not import views/'],
  ['src/host/Planted.ts', '../model/controller/DocumentController', 'host/ may import only generated/ and model/'],
  ['src/views/frame/Planted.tsx', '../../host', null],
  ['src/renderers/markdown/Planted.ts', '../types', null],
  ['src/renderers/markdown/Planted.ts', '../../host', null],
  ['src/app/Planted.ts', '../views/frame/Frame', null],
  ['src/renderers/text/Planted.ts', '../../editor', null],
  ['src/editor/Planted.ts', '../renderers/markdown/parse', 'editor/ may not import renderers/'],
  ['src/editor/Planted.ts', '../views/frame/Frame', 'editor/ may not import views/'],
  ['src/editor/Planted.ts', '../app/App', 'editor/ may not import app/'],
  ['src/editor/Planted.ts', '../views/kit/controls', null],
  ['src/renderers/markdown/Planted.ts', '../../find/match', null],
  ['src/views/frame/Planted.tsx', '../../find/FindHost', null],
  ['src/find/Planted.ts', '../renderers/markdown/parse', 'find/ may not import renderers'],
  ['src/find/Planted.ts', '../host/bridge', 'find/ reaches the host only through host/index or host/port'],
])('%s importing %s: %s', async (file, source, refusal) => {
  const eslint = new ESLint({ cwd: root });
  const [result] = await eslint.lintText(`import { x } from '${source}';\nexport const y = x;\n`, { filePath: resolve(root, file) });
  const layers = result!.messages.filter((m) => m.ruleId === 'paperlark/layers').map((m) => m.message);
  if (refusal === null) expect(layers).toEqual([]);
  else expect(layers).toEqual([expect.stringContaining(refusal)]);
}, 30_000);

/// The routing table from document format to renderer module. Renderer code is only ever
/// imported through `import()`; a format whose module is not in this build has no loader.
import type { ComponentType } from 'react';
import type { DocFormat } from '../model/format';

type Loader = () => Promise<Record<string, unknown>>;

// A renderer is found in its component's own module or in its folder's index module; folders
// and files that do not exist yet simply have no entry here.
const MODULES = import.meta.glob<Record<string, unknown>>([
  '../../renderers/*/index.ts',
  '../../renderers/*/index.tsx',
  '../../renderers/markdown/MarkdownSplitPane.tsx',
  '../../renderers/markdown/LivePreviewPane.tsx',
  '../../renderers/mdx/MdxSplitPane.tsx',
  '../../renderers/html/HtmlDocument.tsx',
  '../../renderers/pdf/PdfViewer.tsx',
  '../../renderers/docx/DocxPane.tsx',
  '../../renderers/image/ImageViewer.tsx',
  '../../editor/index.ts',
  '../../editor/index.tsx',
  '../../editor/TextEditor.tsx',
]);

interface Route {
  folder: string;
  component: string;
  label: string;
}

export const ROUTES: Record<DocFormat, Route> = {
  md: { folder: 'renderers/markdown', component: 'MarkdownSplitPane', label: 'Markdown' },
  unknown: { folder: 'renderers/markdown', component: 'MarkdownSplitPane', label: 'Markdown' },
  mdx: { folder: 'renderers/mdx', component: 'MdxSplitPane', label: 'MDX' },
  html: { folder: 'renderers/html', component: 'HtmlDocument', label: 'HTML' },
  pdf: { folder: 'renderers/pdf', component: 'PdfViewer', label: 'PDF' },
  docx: { folder: 'renderers/docx', component: 'DocxPane', label: 'Word' },
  image: { folder: 'renderers/image', component: 'ImageViewer', label: 'image' },
  web: { folder: 'renderers/markdown', component: 'LivePreviewPane', label: 'web preview' },
  txt: { folder: 'editor', component: 'TextEditor', label: 'text editor' },
};

function loaderFor(route: Route): { load: Loader; own: boolean } | null {
  const prefix = `../../${route.folder}/`;
  const own = MODULES[`${prefix}${route.component}.tsx`];
  if (own) return { load: own, own: true };
  const index = MODULES[`${prefix}index.ts`] ?? MODULES[`${prefix}index.tsx`];
  return index ? { load: index, own: false } : null;
}

const componentCache = new Map<string, Promise<ComponentType<any> | null>>();

/** Loads the renderer component of a format; null when this build has none. */
export function loadRenderer(format: DocFormat): Promise<ComponentType<any> | null> {
  const route = ROUTES[format];
  const key = `${route.folder}#${route.component}`;
  let pending = componentCache.get(key);
  if (!pending) {
    const found = loaderFor(route);
    pending = found
      ? found.load().then((mod) => {
          // A component's own module may export it by name or as its default.
          const component = mod[route.component] ?? (found.own ? mod.default : undefined);
          return typeof component === 'function' || (typeof component === 'object' && component !== null)
            ? (component as ComponentType<any>)
            : null;
        })
      : Promise.resolve(null);
    componentCache.set(key, pending);
  }
  return pending;
}

/** Whether this build carries a module for the format at all (decided without loading it). */
export function hasRendererModule(format: DocFormat): boolean {
  return loaderFor(ROUTES[format]) !== null;
}

const PREFETCH: Partial<Record<DocFormat, DocFormat[]>> = {
  md: ['md', 'txt'],
  unknown: ['md', 'txt'],
  mdx: ['mdx', 'md', 'txt'],
  html: ['txt'],
};

/** Starts loading the modules a format will need next; failures surface when the view mounts. */
export function prefetchFor(format: DocFormat): void {
  for (const next of PREFETCH[format] ?? []) {
    if (hasRendererModule(next)) void loadRenderer(next).catch(() => {});
  }
}

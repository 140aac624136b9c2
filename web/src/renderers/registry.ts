/// The renderers of this build, by format. Each folder's index module registers itself (its
/// metadata is loaded with the interface; its component only when a document needs it). A format
/// without a module has no renderer and its documents show the "not built" notice.
import type { ComponentType } from 'react';
import type { DocFormat } from '../model/format';
import type { DocumentPrinter } from '../model/documentPrint';
import type { MarkdownExport, RendererModule } from './types';

export type { MarkdownExport, RendererModule } from './types';

const FOUND = import.meta.glob<RendererModule>('./*/index.ts', { eager: true, import: 'default' });

/** The registered modules, in folder order. */
export const RENDERERS: readonly RendererModule[] = Object.keys(FOUND)
  .sort()
  .map((key) => FOUND[key]!);

const BY_FORMAT = new Map<DocFormat, RendererModule>();
for (const module of RENDERERS) {
  for (const format of module.formats) {
    if (BY_FORMAT.has(format)) throw new Error(`renderers: ${format} is claimed by ${BY_FORMAT.get(format)!.id} and ${module.id}`);
    BY_FORMAT.set(format, module);
  }
}

/** What the user calls the view of each format, also when this build has none. */
export const VIEW_LABELS: Record<DocFormat, string> = {
  md: 'Markdown',
  unknown: 'Markdown',
  mdx: 'MDX',
  html: 'HTML',
  pdf: 'PDF',
  docx: 'Word',
  image: 'image',
  web: 'web preview',
  txt: 'text editor',
};

export function rendererFor(format: DocFormat): RendererModule | null {
  return BY_FORMAT.get(format) ?? null;
}

/** The Markdown conversions for exporting and copying, from the renderer that shows Markdown. */
export function loadMarkdownExport(): Promise<MarkdownExport> {
  const load = rendererFor('md')?.loadExport;
  return load ? load() : Promise.reject(new Error('this build has no Markdown renderer'));
}

/** The printer of a format whose renderer prints through sheets of its own; null for the others. */
export function loadDocumentPrinter(format: DocFormat): Promise<DocumentPrinter | null> {
  const load = rendererFor(format)?.loadPrint;
  return load ? load() : Promise.resolve(null);
}

/** Whether this build carries a module for the format at all (decided without loading it). */
export function hasRendererModule(format: DocFormat): boolean {
  return BY_FORMAT.has(format);
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyComponent = ComponentType<any>;
const loaded = new Map<string, Promise<AnyComponent>>();
const ready = new Map<string, AnyComponent>();

/** Loads the renderer component of a format once; null when this build has none. */
export function loadRenderer(format: DocFormat): Promise<AnyComponent | null> {
  const module = rendererFor(format);
  if (!module) return Promise.resolve(null);
  let pending = loaded.get(module.id);
  if (!pending) {
    pending = module.load();
    loaded.set(module.id, pending);
    pending.then((component) => ready.set(module.id, component), () => {});
  }
  return pending;
}

/** The renderer component of a format if its module is in already, else null. */
export function loadedRenderer(format: DocFormat): AnyComponent | null {
  const module = rendererFor(format);
  return (module && ready.get(module.id)) ?? null;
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

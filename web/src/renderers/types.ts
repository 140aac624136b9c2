/// What a renderer folder exports: one module naming the formats it shows and loading its
/// component. Find providers and savers join it as the renderers that have them arrive.
import type { ComponentType } from 'react';
import type { DocumentPrinter } from '../model/documentPrint';
import type { DocFormat } from '../model/format';

export interface RendererModule {
  /** The folder's name; also the key of the loaded component. */
  id: string;
  formats: readonly DocFormat[];
  /**
   * Loads the component. Renderer code is only reached through this `import()`, so nothing of a
   * renderer is in the first chunk. Each format takes its own props, which the frame builds.
   */
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  load: () => Promise<ComponentType<any>>;
  /** The Markdown conversions of the export and copy commands (the Markdown renderer only). */
  loadExport?: () => Promise<MarkdownExport>;
  /** The printer for documents the web view cannot print as shown (loaded with the first print). */
  loadPrint?: () => Promise<DocumentPrinter>;
}

/** Markdown source to a standalone HTML page, an HTML fragment, or plain text. */
export interface MarkdownExport {
  markdownToHtmlDocument(source: string, title?: string): string;
  markdownToHtmlFragment(source: string): string;
  markdownToPlainText(source: string): string;
}

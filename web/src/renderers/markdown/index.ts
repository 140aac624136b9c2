/// The Markdown renderer: Markdown files, and files of unknown type read as Markdown.
import type { RendererModule } from '../types';

const markdown: RendererModule = {
  id: 'markdown',
  formats: ['md', 'unknown'],
  load: () => import('./MarkdownSplitPane').then((m) => m.default),
  loadExport: () => import('./exportMarkdown'),
};

export default markdown;

/// The MDX renderer: MDX documents with their local components, rendered in an isolated frame.
import type { RendererModule } from '../types';

const mdx: RendererModule = {
  id: 'mdx',
  formats: ['mdx'],
  load: () => import('./MdxSplitPane').then((m) => m.default),
};

export default mdx;

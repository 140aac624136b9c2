/// The HTML renderer: local pages, safe or interactive, as the entry of a small site.
import type { RendererModule } from '../types';

const html: RendererModule = {
  id: 'html',
  formats: ['html'],
  load: () => import('./HtmlDocument').then((m) => m.default),
};

export default html;

/// Images: the image viewer with its light, non-destructive editor and its exporter.
import type { RendererModule } from '../types';

const image: RendererModule = {
  id: 'image',
  formats: ['image'],
  load: () => import('./ImageViewer').then((m) => m.default),
};

export default image;

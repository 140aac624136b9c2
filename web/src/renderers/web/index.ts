/// The web preview: web addresses opened as tabs, shown in a frame.
import type { RendererModule } from '../types';

const web: RendererModule = {
  id: 'web',
  formats: ['web'],
  load: () => import('./LivePreviewPane').then((m) => m.default),
};

export default web;

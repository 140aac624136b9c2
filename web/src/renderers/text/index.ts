/// The text renderer: plain-text and source files, logs, configuration and data files (every
/// extension the format table reads as text), shown in the shared editor.
import type { RendererModule } from '../types';

const text: RendererModule = {
  id: 'text',
  formats: ['txt'],
  load: () => import('./TextView').then((m) => m.default),
};

export default text;

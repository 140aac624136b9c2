/// Word documents: the Word pane around the Word document component.
import type { RendererModule } from '../types';

const docx: RendererModule = {
  id: 'docx',
  formats: ['docx'],
  load: () => import('./DocxPane').then((m) => m.default),
};

export default docx;

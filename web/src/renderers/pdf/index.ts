/// The PDF viewer: PDF files as a continuous column of pages drawn by pdf.js.
import type { RendererModule } from '../types';

const pdf: RendererModule = {
  id: 'pdf',
  formats: ['pdf'],
  load: () => import('./PdfViewer').then((m) => m.default),
  loadPrint: () => import('./print').then((m) => m.pdfPrinter),
};

export default pdf;

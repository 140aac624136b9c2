/// Drawing one page into its placeholder: a canvas within the pixel budget and a text layer on
/// top. At most one render per page runs; its cancel action stops both and empties the slot.
import { RenderingCancelledException, TextLayer, type PDFDocumentProxy, type RenderTask } from './pdfjs';
import { normaliseAngle, outputScale, type Size } from './viewMath';

export interface PageRender {
  cancel(): void;
  done: Promise<void>;
}

export interface RenderRequest {
  doc: PDFDocumentProxy;
  pageNumber: number;
  zoom: number;
  rotation: number;
  /** The element the canvas and text layer go into (inside the placeholder). */
  slot: HTMLElement;
  /** The unscaled size of the page as drawn, for the column's measured sizes. */
  onMeasured: (pageNumber: number, size: Size) => void;
  /** Called with the new text layer once its text is in place. */
  onTextLayer: (pageNumber: number, layer: HTMLElement) => void;
}

export const isCancellation = (error: unknown): boolean =>
  error instanceof RenderingCancelledException || (error instanceof Error && (error.name === 'RenderingCancelledException' || error.name === 'AbortException'));

export function renderPage(request: RenderRequest): PageRender {
  const { doc, pageNumber, zoom, rotation, slot } = request;
  let cancelled = false;
  let canvasTask: RenderTask | null = null;
  let textLayer: TextLayer | null = null;

  const done = (async () => {
    const page = await doc.getPage(pageNumber);
    if (cancelled) return;
    const viewport = page.getViewport({ scale: zoom, rotation: normaliseAngle(page.rotate + rotation) });
    request.onMeasured(pageNumber, { w: viewport.width / zoom, h: viewport.height / zoom });
    const scale = outputScale(viewport.width, viewport.height, window.devicePixelRatio);
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.floor(viewport.width * scale));
    canvas.height = Math.max(1, Math.floor(viewport.height * scale));
    canvas.style.width = `${Math.floor(viewport.width)}px`;
    canvas.style.height = `${Math.floor(viewport.height)}px`;
    canvas.className = 'pk-pdf-canvas';
    slot.style.setProperty('--scale-factor', String(zoom));
    slot.style.setProperty('--total-scale-factor', String(zoom));
    slot.replaceChildren(canvas);
    canvasTask = page.render({
      canvas,
      canvasContext: canvas.getContext('2d')!,
      viewport,
      transform: scale !== 1 ? [scale, 0, 0, scale, 0, 0] : undefined,
    });
    await canvasTask.promise;
    if (cancelled) return;
    // The page is drawn (its text follows): tests and the benchmark wait for this mark.
    canvas.dataset.pkDrawn = '';
    const layer = document.createElement('div');
    layer.className = 'textLayer';
    slot.append(layer);
    textLayer = new TextLayer({ textContentSource: page.streamTextContent(), container: layer, viewport });
    await textLayer.render();
    if (cancelled) return;
    request.onTextLayer(pageNumber, layer);
  })();

  return {
    done,
    cancel: () => {
      if (cancelled) return;
      cancelled = true;
      canvasTask?.cancel();
      textLayer?.cancel();
      // Free the canvas's pixels now rather than when the element is collected.
      for (const canvas of slot.querySelectorAll('canvas')) {
        canvas.width = 0;
        canvas.height = 0;
      }
      slot.replaceChildren();
    },
  };
}

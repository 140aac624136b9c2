/// Drawing one page into its placeholder: a canvas within the pixel budget, a text layer on top
/// and the page's links above it. At most one render per page runs; its cancel action stops both and empties the slot.
import { RenderingCancelledException, TextLayer, type PageViewport, type PDFDocumentProxy, type PDFPageProxy, type RenderTask } from './pdfjs';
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
  /** A link on the page was followed: a web or mail address, or a place in the document. */
  onLink: (target: PageLink) => void;
}

export type PageLink = { url: string } | { dest: string | unknown[] };

/** The page's link annotations as transparent anchors over the text layer, so that a click on a
 *  link follows it and the keyboard can reach it. */
async function addLinks(page: PDFPageProxy, viewport: PageViewport, slot: HTMLElement, onLink: RenderRequest['onLink']): Promise<void> {
  const annotations = (await page.getAnnotations({ intent: 'display' })) as { subtype?: string; rect?: number[]; url?: string; unsafeUrl?: string; dest?: string | unknown[] | null }[];
  const links = annotations.filter((a) => a.subtype === 'Link' && a.rect && (a.url || a.dest));
  if (links.length === 0) return;
  const layer = document.createElement('div');
  layer.className = 'pk-pdf-links';
  for (const link of links) {
    const [x1, y1, x2, y2] = viewport.convertToViewportRectangle(link.rect!);
    const anchor = document.createElement('a');
    anchor.className = 'pk-pdf-link';
    anchor.style.left = `${Math.min(x1, x2)}px`;
    anchor.style.top = `${Math.min(y1, y2)}px`;
    anchor.style.width = `${Math.abs(x2 - x1)}px`;
    anchor.style.height = `${Math.abs(y2 - y1)}px`;
    const target: PageLink = link.url ? { url: link.url } : { dest: link.dest! };
    anchor.href = 'url' in target ? target.url : '#';
    if ('url' in target) anchor.title = target.url;
    anchor.addEventListener('click', (event) => {
      event.preventDefault();
      onLink(target);
    });
    layer.append(anchor);
  }
  slot.append(layer);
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
    await addLinks(page, viewport, slot, request.onLink);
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

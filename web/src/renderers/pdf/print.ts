/// Printing a PDF: every page drawn with pdf.js into a picture at print resolution, one page at a
/// time (one canvas, reused; each picture kept as a PNG blob behind an object URL until the print
/// is over), from the document the tab's viewer already has open when it has one.
import type { DocumentPrinter, PreparedPrint, PrintRequest, PrintSheet } from '../../model/documentPrint';
import { openDocument, PasswordCancelled, type PDFDocumentProxy, type RenderTask } from './pdfjs';
import { sharedDocument, sharedPassword } from './openDocuments';
import { pixelSize, printOrder, printScale, sheetSize } from './printSheets';

export const LOCKED_FOR_PRINT = 'This PDF is password-protected. Unlock it in its tab, then print again.';

export const TAB_CLOSED = 'the tab was closed while its pages were being prepared';

const aborted = () => new DOMException('Printing cancelled', 'AbortError');

/** Opens the document for a print of its own, with the password the tab's viewer was given. */
async function openForPrint(url: string, signal: AbortSignal): Promise<{ doc: PDFDocumentProxy; close(): void }> {
  let failure: unknown = null;
  let tried = false;
  const opening = openDocument(
    url,
    (_reason, answer) => {
      const password = sharedPassword(url);
      if (password === null || tried) {
        failure = new Error(LOCKED_FOR_PRINT);
        answer(null);
        return;
      }
      tried = true;
      answer(password);
    },
    (error) => {
      failure ??= error;
    },
  );
  const stop = () => opening.cancel();
  signal.addEventListener('abort', stop, { once: true });
  try {
    const task = await opening.task;
    const doc = await task.promise;
    return { doc, close: () => void task.destroy() };
  } catch (error) {
    opening.cancel();
    if (signal.aborted) throw aborted();
    if (failure instanceof PasswordCancelled) throw new Error(LOCKED_FOR_PRINT);
    throw failure ?? error;
  } finally {
    signal.removeEventListener('abort', stop);
  }
}

function canvasBlob(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('the page picture could not be made'))), 'image/png'),
  );
}

async function prepare({ url, signal, onProgress }: PrintRequest): Promise<PreparedPrint> {
  if (signal.aborted) throw aborted();
  const shared = sharedDocument(url);
  const own = shared ? null : await openForPrint(url, signal);
  const doc = shared ?? own!.doc;
  const sheets: PrintSheet[] = [];
  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    for (const sheet of sheets) URL.revokeObjectURL(sheet.url);
  };
  // The tab's viewer destroys its document as the tab closes.
  const closed = () => (shared && sharedDocument(url) !== shared ? new Error(TAB_CLOSED) : null);
  const canvas = document.createElement('canvas');
  let task: RenderTask | null = null;
  const stop = () => task?.cancel();
  signal.addEventListener('abort', stop, { once: true });
  try {
    const order = printOrder(doc.numPages);
    onProgress({ done: 0, total: order.length });
    for (const number of order) {
      if (signal.aborted) throw aborted();
      const page = await doc.getPage(number);
      const unit = page.getViewport({ scale: 1 });
      const size = sheetSize(unit.width, unit.height);
      const scale = printScale(size, order.length);
      const viewport = page.getViewport({ scale });
      const pixels = pixelSize(size, scale);
      canvas.width = pixels.width;
      canvas.height = pixels.height;
      const context = canvas.getContext('2d');
      if (!context) throw new Error('no canvas to draw the page on');
      // Paper is white: a page without a background of its own must not print transparent.
      context.fillStyle = '#ffffff';
      context.fillRect(0, 0, pixels.width, pixels.height);
      task = page.render({ canvas, canvasContext: context, viewport, intent: 'print' });
      try {
        await task.promise;
      } catch (error) {
        if (signal.aborted) throw aborted();
        throw new Error(`Page ${number} could not be drawn: ${error instanceof Error ? error.message : String(error)}`);
      }
      task = null;
      const blob = await canvasBlob(canvas);
      sheets.push({ url: URL.createObjectURL(blob), ...size });
      // The page's fonts and images are read again if the viewer needs them.
      page.cleanup();
      onProgress({ done: sheets.length, total: order.length });
    }
    return { sheets, release };
  } catch (error) {
    release();
    throw signal.aborted ? aborted() : (closed() ?? error);
  } finally {
    signal.removeEventListener('abort', stop);
    canvas.width = 0;
    canvas.height = 0;
    own?.close();
  }
}

export const pdfPrinter: DocumentPrinter = { prepare };

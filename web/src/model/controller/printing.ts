/// Printing the active document, loaded with the first print. A Word document prints the pages
/// its pane hands over (the pane lays them out; the shell puts them into the print layer, since
/// the web view prints the whole page and not a frame of it); web tabs do not print; a PDF prints as sheets its renderer draws
/// (the web view shows only the pages near the visible area, so the page itself cannot print it);
/// everything else shown inside the window prints as the page, where the print style sheet
/// leaves only the active document.
import type { DocumentRecord } from '../document';
import type { DocumentPrinter, PreparedPrint, PrintMarkup } from '../documentPrint';
import { sendPageEvent } from '../pageEvents';
import { errorText } from '../text';
import type { DocumentController } from './DocumentController';

export const WEB_PRINT_REFUSED = "Printing web tabs isn't supported yet";
export const PDF_PRINT_NOT_BUILT = 'Printing PDF documents is not available in this build of Paperlark yet.';
export const PRINT_BUSY = 'A print is already being prepared';
export const PRINT_CANCELLED = 'Printing cancelled';
export const printFailed = (name: string, why: string) => `Couldn\u2019t print ${name}: ${why}`;

let preparing = false;

export async function printDocument(ctx: DocumentController, doc: DocumentRecord, pages?: PrintMarkup): Promise<void> {
  ctx.deps.logEvent('print:start', `${doc.format}:${doc.displayName}`);
  if (doc.format === 'web') {
    ctx.deps.notify(WEB_PRINT_REFUSED, 'info');
    return;
  }
  if (doc.format === 'pdf') {
    await printSheets(ctx, doc);
    return;
  }
  if (doc.format === 'docx') {
    // Without pages the pane has not loaded the document yet: there is nothing to print.
    if (pages) await printMarkup(ctx, doc, pages);
    return;
  }
  if (doc.format === 'unknown') return;
  sendPageEvent('paperlark:before-print');
  await ctx.deps.client.printCurrentWebview().catch((error: unknown) => ctx.set({ error: errorText(error) }));
}

/**
 * Runs `work` unless a print is already being prepared (then says so): one print at a time, as the
 * print layer and the web view's print operation are one each.
 */
async function oneAtATime(ctx: DocumentController, work: () => Promise<void>): Promise<void> {
  if (preparing) {
    ctx.deps.notify(PRINT_BUSY, 'info');
    return;
  }
  preparing = true;
  try {
    await work();
  } finally {
    preparing = false;
  }
}

/** Prints the page while `layer` is in it, says when the print failed, then takes the layer away. */
async function printLayer(ctx: DocumentController, doc: DocumentRecord, layer: { remove(): void }, paper?: PrintMarkup['paper']): Promise<void> {
  try {
    const outcome = await ctx.deps.client.printCurrentWebview(paper);
    if (outcome?.outcome === 'failed') ctx.deps.notify(printFailed(doc.displayName, outcome.message || 'the print operation failed'), 'error');
  } finally {
    layer.remove();
  }
}

/** Prints a document's own markup from the print layer, which goes once the print has ended. */
function printMarkup(ctx: DocumentController, doc: DocumentRecord, pages: PrintMarkup): Promise<void> {
  return oneAtATime(ctx, async () => {
    try {
      const { mountMarkupLayer } = await import('./printLayer');
      await printLayer(ctx, doc, mountMarkupLayer(pages), pages.paper);
    } catch (error) {
      ctx.deps.notify(printFailed(doc.displayName, errorText(error)), 'error');
    }
  });
}

/** Draws the document's sheets (with progress and cancel), prints them, then frees them. */
function printSheets(ctx: DocumentController, doc: DocumentRecord): Promise<void> {
  return oneAtATime(ctx, async () => {
    const { notify } = ctx.deps;
    let printer: DocumentPrinter | null;
    try {
      printer = await ctx.deps.loadDocumentPrinter(doc.format);
    } catch (error) {
      notify(printFailed(doc.displayName, errorText(error)), 'error');
      return;
    }
    if (!printer) {
      notify(PDF_PRINT_NOT_BUILT, 'info');
      return;
    }
    if (!doc.assetUrl) {
      notify(printFailed(doc.displayName, 'the file cannot be read'), 'error');
      return;
    }
    const [{ showPrintProgress }, { mountPrintLayer }] = await Promise.all([import('./printProgress'), import('./printLayer')]);
    const abort = new AbortController();
    const progress = showPrintProgress(doc.displayName, () => abort.abort());
    const started = performance.now();
    let prepared: PreparedPrint;
    try {
      prepared = await printer.prepare({ url: doc.assetUrl, signal: abort.signal, onProgress: progress.update });
    } catch (error) {
      if (abort.signal.aborted) notify(PRINT_CANCELLED, 'info');
      else notify(printFailed(doc.displayName, errorText(error)), 'error');
      ctx.deps.logPerf('print:error', started, errorText(error));
      return;
    } finally {
      progress.close();
    }
    ctx.deps.logPerf('print:sheets', started, String(prepared.sheets.length));
    try {
      // The dialog starts on paper of the first page's size (sheets of other sizes shrink onto it
      // where the printer cannot change paper between sheets).
      const first = prepared.sheets[0];
      await printLayer(ctx, doc, await mountPrintLayer(prepared.sheets, doc.displayName), first && { widthPt: first.widthPt, heightPt: first.heightPt });
    } catch (error) {
      notify(printFailed(doc.displayName, errorText(error)), 'error');
    } finally {
      prepared.release();
    }
  });
}

/// Printing the active document, loaded with the first print. Word documents print through their
/// pane (the frame calls it); everything shown inside the window prints as the page, where the
/// print style sheet leaves only the active document.
import type { DocumentRecord } from '../document';
import { errorText } from '../text';
import type { DocumentController } from './DocumentController';

export const WEB_PRINT_REFUSED = "Printing web tabs isn't supported yet";
export const PDF_PRINT_NOT_BUILT = 'Printing PDF documents is not available in this build of Paperlark yet.';

export async function printDocument(ctx: DocumentController, doc: DocumentRecord): Promise<void> {
  ctx.deps.logEvent('print:start', `${doc.format}:${doc.displayName}`);
  if (doc.format === 'web') {
    ctx.deps.notify(WEB_PRINT_REFUSED, 'info');
    return;
  }
  if (doc.format === 'pdf') {
    ctx.deps.notify(PDF_PRINT_NOT_BUILT, 'info');
    return;
  }
  if (doc.format === 'docx' || doc.format === 'unknown') return;
  await ctx.deps.client.printCurrentWebview().catch((error: unknown) => ctx.set({ error: errorText(error) }));
}

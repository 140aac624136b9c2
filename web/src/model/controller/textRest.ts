/// The rest of a large text whose first lines opened the tab: fetched from the host piece by
/// piece (each small enough that its trip never holds up a frame), joined once at the end and put
/// in place. Loaded with the first such text.
import type { DocumentRecord } from '../document';
import { errorText } from '../text';
import type { DocumentController } from './DocumentController';
import type { DocRecord } from './state';

/** The pieces of the rest named by `token`, in order; null once `wanted` says no more are. */
export async function readTextRest(
  client: Pick<DocumentController['deps']['client'], 'readDocumentRest'>,
  token: string,
  wanted: () => boolean,
): Promise<string[] | null> {
  const pieces: string[] = [];
  let offset: number | null = 0;
  while (offset !== null) {
    if (!wanted()) return null;
    const piece: { text: string; next: number | null } = await client.readDocumentRest(token, offset);
    pieces.push(piece.text);
    offset = piece.next;
  }
  return pieces;
}

/**
 * Fetches the rest of a text opened by its first lines and puts the whole text in place, unless
 * the tab was closed or read again meanwhile. When the host no longer holds the rest, the file
 * is read again whole.
 */
export async function completeText(ctx: DocumentController, placed: DocRecord, unsaved: string | undefined, start: number): Promise<void> {
  const { path, restToken } = placed;
  const stillLoading = () => {
    const current = ctx.find(path);
    return current !== undefined && current.restToken === restToken ? current : undefined;
  };
  let whole: DocumentRecord;
  try {
    // Joined once, into one flat string: the editor and every comparison read it whole, and a
    // string left in parts is copied together at its first such use, in whatever task that is.
    const pieces = await readTextRest(ctx.deps.client, restToken!, () => stillLoading() !== undefined);
    // The tab was closed or read again meanwhile: the host drops the rest on its own.
    if (!pieces) return;
    whole = { ...placed, content: [placed.content, ...pieces].join('') };
    // Putting the text in place (its views update with it) is a task of its own.
    await new Promise((done) => setTimeout(done, 0));
  } catch {
    try {
      whole = await ctx.deps.client.readDocument(path);
    } catch (error) {
      if (stillLoading()) ctx.set({ error: errorText(error) });
      return;
    }
    if (stillLoading()) ctx.fingerprints.set(path, whole.fingerprint);
  }
  const current = stillLoading();
  if (!current) return;
  const next: DocRecord = { ...current, content: whole.content, encoding: whole.encoding, lossy: whole.lossy, fingerprint: whole.fingerprint };
  delete next.restToken;
  const doc = ctx.placeRecord(path, next);
  ctx.deps.logPerf('open:complete', start, path);
  // Edits kept for the file (a stored draft, a reopened tab's text) apply to its whole text.
  ctx.drafts.restoreFileEdits(path, doc.content, ctx.edits);
  if (unsaved !== undefined && unsaved !== doc.content) ctx.onTxtChange(path, doc.content, unsaved);
}

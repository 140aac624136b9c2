/// Saving text-like documents: in place in their own encoding, and under a new name that turns
/// the tab into that file. Loaded with the first save.
import type { DocumentRecord, Fingerprint, ViewMode } from '../document';
import { baseName, detectFormat } from '../format';
import { isTextLike, isUntitledPath } from '../rules';
import { draftFileName } from '../saveNames';
import { errorText } from '../text';
import type { DocumentController } from './DocumentController';
import type { ControllerState, DocRecord } from './state';
import { saveImage, saveImageAs } from './imageSaving';
import { saveDocxAs, saveDocxFromPane } from './wordSaving';

export { saveDocx } from './wordSaving';

type SaveContext = DocumentController;

// Word documents save through their pane, images through their viewer's exporter; the rest
// (PDF, web tabs) have nothing to save.
const SAVE_NOT_BUILT = 'Saving is not available in this build of Paperlark yet.';
const SAVE_AS_NOT_BUILT = 'Save As is not available in this build of Paperlark yet.';

const STILL_LOADING = 'This file is still loading; it can be saved once all of its text is in.';

/** The tab's own record (a caller may hold an older one); null, with a notice, while the tab
 *  holds only the first lines of its text, which a write would cut the rest from. */
function wholeRecord(ctx: SaveContext, doc: DocumentRecord): DocumentRecord | null {
  const live = ctx.find(doc.path) ?? doc;
  if (!live.restToken) return live;
  ctx.deps.notify(STILL_LOADING, 'info');
  return null;
}

function unsaveable(ctx: SaveContext, doc: DocumentRecord, message: string): boolean {
  if (isTextLike(doc.format)) return false;
  if (doc.format !== 'web' && doc.format !== 'pdf') ctx.deps.notify(message, 'info');
  return true;
}

/** After a write: the watcher's echo is ignored and the new fingerprint is known. */
async function afterWrite(ctx: SaveContext, path: string): Promise<Fingerprint | null> {
  ctx.markSelfSaved(path);
  const fingerprint = await ctx.deps.client.fileFingerprint(path).catch(() => null);
  if (fingerprint) ctx.fingerprints.set(path, fingerprint);
  ctx.markSelfSaved(path);
  return fingerprint;
}

/** Writes the text, marking the path as this window's own write; the encoding written back. */
async function write(ctx: SaveContext, path: string, text: string, encoding: string): Promise<{ encoding: string; fingerprint: Fingerprint | null }> {
  ctx.markSelfSaved(path);
  const written = await ctx.deps.client.writeDocument(path, text, encoding);
  return { encoding: written, fingerprint: await afterWrite(ctx, path) };
}

/** Text typed while a write was under way stays in the buffer and in the stored drafts. */
function keepLaterEdits(ctx: SaveContext, path: string, written: string): void {
  const buffer = ctx.edits.get(path);
  if (buffer !== undefined && buffer !== written) ctx.drafts.record(path, written, buffer);
}

function failed(ctx: SaveContext, start: number, error: unknown): null {
  const text = errorText(error);
  ctx.set({ error: text });
  ctx.deps.logPerf('save:error', start, text);
  return null;
}

export async function saveText(ctx: SaveContext, doc: DocumentRecord): Promise<string | null> {
  if (doc.format === 'docx') return saveDocxFromPane(ctx, doc);
  ctx.deps.logEvent('save:start', `${doc.format}:${doc.displayName}`);
  if (doc.format === 'image') return saveImage(ctx, doc);
  if (unsaveable(ctx, doc, SAVE_NOT_BUILT)) return null;
  if (isUntitledPath(doc.path)) return saveTextAs(ctx, doc);
  const whole = wholeRecord(ctx, doc);
  if (!whole) return null;
  const start = performance.now();
  const text = ctx.currentText(whole);
  let result: { encoding: string; fingerprint: Fingerprint | null };
  try {
    result = await write(ctx, doc.path, text, whole.encoding);
  } catch (error) {
    return failed(ctx, start, error);
  }
  ctx.drafts.forget(doc.path);
  const current = ctx.find(doc.path);
  if (current) {
    ctx.placeRecord(doc.path, { ...current, content: text, encoding: result.encoding, lossy: false, fingerprint: result.fingerprint ?? current.fingerprint });
  }
  if (!ctx.edits.has(doc.path)) ctx.edits.set(doc.path, text);
  keepLaterEdits(ctx, doc.path, text);
  ctx.deps.logPerf('save:text', start, doc.path);
  ctx.deps.notify(`Saved ${baseName(doc.path)}`, 'success');
  return doc.path;
}

export async function saveTextAs(ctx: SaveContext, doc: DocumentRecord): Promise<string | null> {
  if (doc.format === 'docx') return saveDocxAs(ctx, doc);
  if (doc.format === 'image') return saveImageAs(ctx, doc);
  if (unsaveable(ctx, doc, SAVE_AS_NOT_BUILT)) return null;
  const whole = wholeRecord(ctx, doc);
  if (!whole) return null;
  const start = performance.now();
  const oldPath = doc.path;
  const draft = isUntitledPath(oldPath);
  const text = ctx.currentText(whole);
  const name = draft ? draftFileName(text, doc.format) : baseName(oldPath);
  let path: string | null;
  try {
    path = await ctx.deps.client.saveFileDialog(name, doc.format);
  } catch (error) {
    return failed(ctx, start, error);
  }
  if (!path) return null;
  let result: { encoding: string; fingerprint: Fingerprint | null };
  try {
    result = await write(ctx, path, text, whole.encoding);
  } catch (error) {
    return failed(ctx, start, error);
  }
  if (path !== oldPath && !draft) {
    ctx.fingerprints.delete(oldPath);
    void ctx.deps.client.revokePath(oldPath).catch(() => {});
  }
  ctx.drafts.forget(oldPath);
  const current = ctx.find(oldPath);
  if (current) retarget(ctx, current, path, text, result.encoding, result.fingerprint);
  keepLaterEdits(ctx, path, text);
  ctx.activate(path);
  await ctx.deps.client.recordRecent({ path }).catch(() => {});
  await ctx.syncPinned(path).catch(() => {});
  await ctx.refreshRecent().catch(() => {});
  ctx.deps.logPerf('save:text', start, path);
  ctx.deps.notify(`Saved ${baseName(path)}`, 'success');
  return path;
}

/** Replaces a tab's record in place by the file it was saved as: same tab key and place, the
 *  view mode and edit buffer carried over. A tab that already showed that file gives way. */
function retarget(ctx: SaveContext, doc: DocRecord, path: string, text: string, encoding: string, fingerprint: Fingerprint | null): void {
  const oldPath = doc.path;
  const state = ctx.getState();
  const next: DocRecord = {
    ...doc,
    path,
    displayName: baseName(path),
    format: detectFormat(path),
    content: text,
    encoding,
    lossy: false,
    fingerprint: fingerprint ?? doc.fingerprint,
  };
  const docs = state.docs.filter((d) => d.path !== path || d === doc).map((d) => (d === doc ? next : d));
  const views: Record<string, ViewMode> = { ...state.views };
  views[path] = views[oldPath] ?? 'preview';
  if (path !== oldPath) delete views[oldPath];
  const buffer = ctx.edits.get(oldPath) ?? text;
  const meta = ctx.viewMeta.get(oldPath);
  if (path !== oldPath) {
    ctx.edits.delete(oldPath);
    ctx.viewMeta.delete(oldPath);
  }
  ctx.edits.set(path, buffer);
  ctx.viewMeta.set(path, meta ?? {});
  const partial: Partial<ControllerState> = { docs, views };
  if (state.activePath === oldPath) partial.activePath = path;
  if (state.saveAskPath === oldPath) partial.saveAskPath = null;
  ctx.set(partial);
}

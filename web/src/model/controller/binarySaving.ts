/// What the write paths of binary documents (Word packages, images) share: writing bytes as this
/// window's own write, reporting a failure, and turning a tab into the file it was saved as.
import type { DocumentRecord, Fingerprint } from '../document';
import { errorText } from '../text';
import type { DocumentController } from './DocumentController';
import type { DocRecord } from './state';

type SaveContext = DocumentController;

export function failed(ctx: SaveContext, start: number, error: unknown): null {
  const text = errorText(error);
  ctx.set({ error: text });
  ctx.deps.logPerf('save:error', start, text);
  return null;
}

export const toBytes = (bytes: ArrayBuffer | Uint8Array) => (bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));

export async function writeBytes(ctx: SaveContext, path: string, bytes: Uint8Array): Promise<Fingerprint | null> {
  ctx.markSelfSaved(path);
  await ctx.deps.client.writeDocumentBase64(path, bytes);
  ctx.markSelfSaved(path);
  const fingerprint = await ctx.deps.client.fileFingerprint(path).catch(() => null);
  if (fingerprint) ctx.fingerprints.set(path, fingerprint);
  return fingerprint;
}

/** The old file of a tab saved under a new name: its fingerprint and grant end. */
export function retireOldPath(ctx: SaveContext, oldPath: string, path: string, draft: boolean): void {
  if (path === oldPath || draft) return;
  ctx.fingerprints.delete(oldPath);
  void ctx.deps.client.revokePath(oldPath).catch(() => {});
}

/** Replaces a tab's record by the file it was saved as: same tab key and place, view carried over. */
export function replaceInPlace(ctx: SaveContext, doc: DocRecord, path: string, record: DocumentRecord): void {
  const state = ctx.getState();
  const next: DocRecord = { ...record, path, tabKey: doc.tabKey };
  const docs = state.docs.filter((d) => d.path !== path || d === doc).map((d) => (d === doc ? next : d));
  const views = { ...state.views, [path]: state.views[doc.path] ?? 'preview' };
  if (path !== doc.path) {
    delete views[doc.path];
    ctx.viewMeta.set(path, ctx.viewMeta.get(doc.path) ?? {});
    ctx.viewMeta.delete(doc.path);
    ctx.edits.delete(doc.path);
    ctx.drafts.forget(doc.path);
  }
  ctx.set({ docs, views, ...(state.activePath === doc.path ? { activePath: path } : {}), ...(state.saveAskPath === doc.path ? { saveAskPath: null } : {}) });
}

/**
 * Save as of a binary document: writes the bytes under the chosen name and turns the tab at
 * `oldPath` into that file. Returns the file's path, or null when the write or the read back failed
 * (the failure reported).
 */
export async function writeAsFile(ctx: SaveContext, start: number, oldPath: string, chosen: string, bytes: Uint8Array, draft: boolean): Promise<string | null> {
  let path = chosen;
  let record: DocumentRecord;
  try {
    await writeBytes(ctx, chosen, bytes);
    path = (await ctx.deps.client.grantExistingFilePath(chosen).catch(() => null)) ?? chosen;
    ctx.markSelfSaved(path);
    record = await ctx.deps.client.readDocument(path);
    ctx.fingerprints.set(path, record.fingerprint);
  } catch (error) {
    return failed(ctx, start, error);
  }
  retireOldPath(ctx, oldPath, path, draft);
  const current = ctx.find(oldPath);
  if (current) replaceInPlace(ctx, current, path, record);
  return path;
}

/** After a save as: the new file is active and recent. */
export async function adoptSavedPath(ctx: SaveContext, path: string): Promise<void> {
  ctx.activate(path);
  await ctx.deps.client.recordRecent({ path }).catch(() => {});
  await ctx.syncPinned(path).catch(() => {});
  await ctx.refreshRecent().catch(() => {});
}

/// Saving Word documents: the pane hands over the package's bytes, which are written as they are;
/// save as turns the tab into the chosen file. Loaded with the write paths.
import type { DocumentRecord, Fingerprint } from '../document';
import { baseName } from '../format';
import { isUntitledPath } from '../rules';
import { draftFileName } from '../saveNames';
import { errorText } from '../text';
import type { DocumentController } from './DocumentController';
import type { DocRecord } from './state';

type SaveContext = DocumentController;

function failed(ctx: SaveContext, start: number, error: unknown): null {
  const text = errorText(error);
  ctx.set({ error: text });
  ctx.deps.logPerf('save:error', start, text);
  return null;
}

const toBytes = (bytes: ArrayBuffer | Uint8Array) => (bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));

async function writeBytes(ctx: SaveContext, path: string, bytes: Uint8Array): Promise<Fingerprint | null> {
  ctx.markSelfSaved(path);
  await ctx.deps.client.writeDocumentBase64(path, bytes);
  ctx.markSelfSaved(path);
  const fingerprint = await ctx.deps.client.fileFingerprint(path).catch(() => null);
  if (fingerprint) ctx.fingerprints.set(path, fingerprint);
  return fingerprint;
}

/** Writes the pane's bytes to the tab's file (drafts go through save as). */
export async function saveDocx(ctx: SaveContext, path: string, bytes: ArrayBuffer | Uint8Array): Promise<string | null> {
  const doc = ctx.find(path);
  if (!doc) return null;
  ctx.deps.logEvent('save:start', `${doc.format}:${doc.displayName}`);
  if (isUntitledPath(path)) return saveDocxAs(ctx, doc, bytes);
  const start = performance.now();
  try {
    await writeBytes(ctx, path, toBytes(bytes));
  } catch (error) {
    return failed(ctx, start, error);
  }
  ctx.markDocxDirty(path, false);
  ctx.deps.logPerf('save:docx', start, path);
  ctx.deps.notify(`Saved ${baseName(path)}`, 'success');
  return path;
}

/** Save from the shell (the "Save changes?" dialog): the bytes come from the pane's saver. */
export async function saveDocxFromPane(ctx: SaveContext, doc: DocumentRecord): Promise<string | null> {
  const bytes = await ctx.wordSaver(doc.path)?.().catch(() => null);
  if (!bytes) return null;
  return saveDocx(ctx, doc.path, bytes);
}

/** Asks for a path and writes the Word bytes there; the tab becomes that file. */
export async function saveDocxAs(ctx: SaveContext, doc: DocumentRecord, given?: ArrayBuffer | Uint8Array | null): Promise<string | null> {
  const start = performance.now();
  const oldPath = doc.path;
  let bytes = given ?? null;
  if (!bytes) bytes = (await ctx.wordSaver(oldPath)?.().catch(() => null)) ?? null;
  if (!bytes) return null;
  const draft = isUntitledPath(oldPath);
  const name = draft ? draftFileName('', 'docx') : baseName(oldPath);
  let chosen: string | null;
  try {
    chosen = await ctx.deps.client.saveFileDialog(name, 'docx');
  } catch (error) {
    return failed(ctx, start, error);
  }
  if (!chosen) return null;
  let path = chosen;
  let record: DocumentRecord;
  try {
    await writeBytes(ctx, chosen, toBytes(bytes));
    path = (await ctx.deps.client.grantExistingFilePath(chosen).catch(() => null)) ?? chosen;
    ctx.markSelfSaved(path);
    record = await ctx.deps.client.readDocument(path);
    ctx.fingerprints.set(path, record.fingerprint);
  } catch (error) {
    return failed(ctx, start, error);
  }
  if (path !== oldPath && !draft) {
    ctx.fingerprints.delete(oldPath);
    void ctx.deps.client.revokePath(oldPath).catch(() => {});
  }
  const current = ctx.find(oldPath);
  if (current) replaceInPlace(ctx, current, path, record);
  ctx.markDocxDirty(oldPath, false);
  ctx.markDocxDirty(path, false);
  ctx.activate(path);
  await ctx.deps.client.recordRecent({ path }).catch(() => {});
  await ctx.syncPinned(path).catch(() => {});
  await ctx.refreshRecent().catch(() => {});
  ctx.deps.logPerf('save:docx', start, path);
  ctx.deps.notify(`Saved ${baseName(path)}`, 'success');
  return path;
}

function replaceInPlace(ctx: SaveContext, doc: DocRecord, path: string, record: DocumentRecord): void {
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

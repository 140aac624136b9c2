/// Saving Word documents: the pane hands over the package's bytes, which are written as they are;
/// save as turns the tab into the chosen file. Loaded with the write paths.
import type { DocumentRecord } from '../document';
import { baseName } from '../format';
import { isUntitledPath } from '../rules';
import { draftFileName } from '../saveNames';
import { adoptSavedPath, failed, toBytes, writeAsFile, writeBytes } from './binarySaving';
import type { DocumentController } from './DocumentController';

type SaveContext = DocumentController;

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
  const path = await writeAsFile(ctx, start, oldPath, chosen, toBytes(bytes), draft);
  if (!path) return null;
  ctx.markDocxDirty(oldPath, false);
  ctx.markDocxDirty(path, false);
  await adoptSavedPath(ctx, path);
  ctx.deps.logPerf('save:docx', start, path);
  ctx.deps.notify(`Saved ${baseName(path)}`, 'success');
  return path;
}

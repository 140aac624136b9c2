/// The page buffers' reads and writes: loading a page, saving and discarding pages, the pages
/// dialog's choices and changes on disk. Loaded with the first of them.
import { errorText } from '../text';
import { isDirtyBuffer, type PageBuffer, type PageBuffers } from './pageBuffers';
import type { Fingerprint } from '../document';

const sameFingerprint = (a: Fingerprint, b: Fingerprint) => a.mtimeMs === b.mtimeMs && a.size === b.size;

export async function ensurePage(b: PageBuffers, entry: string, page: string): Promise<void> {
  if (page === entry || b.entry(entry).pages[page]) return;
  try {
    const record = await b.ctx.deps.client.readDocument(page);
    if (b.entry(entry).pages[page] || !b.ctx.find(entry)) return;
    b.setPage(entry, page, { original: record.content, edited: record.content, encoding: record.encoding || 'UTF-8', fingerprint: record.fingerprint ?? null });
  } catch (error) {
    b.ctx.setError(errorText(error));
  }
}

export function discardPage(b: PageBuffers, entry: string, page: string): void {
  if (page === entry) {
    b.ctx.edits.delete(entry);
    b.ctx.drafts.forget(entry);
    b.bump(entry);
    return;
  }
  const buffer = b.entry(entry).pages[page];
  if (buffer) b.setPage(entry, page, { ...buffer, edited: buffer.original }, true);
  else b.bump(entry);
}

export async function savePage(b: PageBuffers, entry: string, page: string): Promise<boolean> {
  if (page === entry) {
    const doc = b.ctx.find(entry);
    const saved = doc ? await b.ctx.saveEntry(doc) : null;
    b.bump(entry);
    return saved !== null;
  }
  const buffer = b.entry(entry).pages[page];
  if (!buffer) return false;
  if (!isDirtyBuffer(buffer)) return true;
  const { client } = b.ctx.deps;
  if (buffer.fingerprint) {
    const now = await client.fileFingerprint(page).catch(() => null);
    if (now && !sameFingerprint(now, buffer.fingerprint)) {
      b.store.set({ conflict: { entry, page } });
      return false;
    }
  }
  const text = buffer.edited;
  let encoding: string;
  try {
    b.ctx.markSelfSaved(page);
    encoding = await client.writeDocument(page, text, buffer.encoding);
  } catch (error) {
    b.ctx.setError(errorText(error));
    return false;
  }
  b.ctx.markSelfSaved(page);
  const fingerprint = await client.fileFingerprint(page).catch(() => null);
  b.ctx.markSelfSaved(page);
  const latest = b.entry(entry).pages[page] ?? buffer;
  b.setPage(entry, page, { ...latest, original: text, encoding, fingerprint: fingerprint ?? buffer.fingerprint }, true);
  return true;
}

/** Saves the dirty pages in order, stopping at the first failure; true when all were saved. */
export async function saveAll(b: PageBuffers, entry: string): Promise<boolean> {
  for (const page of b.dirtyPages(entry)) if (!(await savePage(b, entry, page.path))) return false;
  return true;
}

export function discardAll(b: PageBuffers, entry: string): void {
  b.ctx.edits.delete(entry);
  b.ctx.drafts.forget(entry);
  b.update(entry, (e) => {
    const pages: Record<string, PageBuffer> = {};
    for (const [path, buffer] of Object.entries(e.pages)) pages[path] = { ...buffer, edited: buffer.original };
    return { ...e, pages, applyNonce: e.applyNonce + 1 };
  });
}

/** Ctrl+S, the File menu and the status bar on an HTML tab. */
export async function saveShortcut(b: PageBuffers, entry: string): Promise<boolean> {
  const dirty = b.dirtyPages(entry);
  if (dirty.length === 1) return savePage(b, entry, dirty[0]!.path);
  if (dirty.length > 1) b.store.set({ ask: { entry, mode: 'save' } });
  return false;
}

/** A choice in the pages dialog; in close mode the tab closes when everything asked for worked. */
export async function answer(b: PageBuffers, choice: 'current' | 'all' | 'discard'): Promise<void> {
  const ask = b.state.ask;
  if (!ask) return;
  b.store.set({ ask: null });
  const { entry, mode } = ask;
  let ok = true;
  if (choice === 'discard') discardAll(b, entry);
  else if (choice === 'all') ok = await saveAll(b, entry);
  else ok = await savePage(b, entry, b.entry(entry).activePage ?? entry);
  if (mode === 'close' && ok) b.ctx.closeNow(entry, { discard: choice === 'discard' || undefined });
}

/** A change on disk of a page that is no tab; false when no buffer holds it. */
export async function changedOnDisk(b: PageBuffers, page: string): Promise<boolean> {
  const entry = b.holder(page);
  if (!entry) return false;
  const buffer = b.entry(entry).pages[page]!;
  if (buffer.fingerprint) {
    const now = await b.ctx.deps.client.fileFingerprint(page).catch(() => null);
    if (now && sameFingerprint(now, buffer.fingerprint)) return true;
  }
  if (isDirtyBuffer(buffer)) b.store.set({ conflict: { entry, page } });
  else await reread(b, entry, page, true);
  return true;
}

/** "Reload from disk" in the page conflict. */
export async function reloadConflict(b: PageBuffers): Promise<void> {
  const conflict = b.state.conflict;
  if (!conflict) return;
  b.store.set({ conflict: null });
  await reread(b, conflict.entry, conflict.page, false);
}

export async function reread(b: PageBuffers, entry: string, page: string, quiet: boolean): Promise<void> {
  try {
    const record = await b.ctx.deps.client.readDocument(page);
    if (!b.entry(entry).pages[page]) return;
    b.setPage(entry, page, { original: record.content, edited: record.content, encoding: record.encoding || 'UTF-8', fingerprint: record.fingerprint ?? null }, true);
  } catch (error) {
    if (!quiet) b.ctx.setError(errorText(error));
  }
}

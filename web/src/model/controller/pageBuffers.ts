/// HTML page buffers: an HTML tab edits the entry page through its edit buffer and every other
/// page of its site it navigated to through a buffer kept here, per entry and page path. Saving,
/// discarding, the pages dialog and changes on disk of those pages are handled here.
import type { DocumentRecord, Fingerprint } from '../document';
import { baseName } from '../format';
import { Store } from '../store';
import { errorText } from '../text';

export interface PageBuffer {
  original: string;
  edited: string;
  encoding: string;
  fingerprint: Fingerprint | null;
}

export interface EntryPages {
  pages: Readonly<Record<string, PageBuffer>>;
  activePage: string | null;
  /** Increased after a save, discard or reload, so that the view re-applies the buffers. */
  applyNonce: number;
  /** The preview's scroll position, kept in memory only. */
  scrollY: number;
}

export type PagesDialogMode = 'close' | 'save';

export interface PagesState {
  entries: Readonly<Record<string, EntryPages>>;
  ask: { entry: string; mode: PagesDialogMode } | null;
  conflict: { entry: string; page: string } | null;
}

export interface DirtyPage {
  path: string;
  name: string;
}

/** What the buffers need of the controller. */
export interface PagesContext {
  deps: {
    client: {
      readDocument(path: string): Promise<DocumentRecord>;
      writeDocument(path: string, content: string, encoding?: string | null): Promise<string>;
      fileFingerprint(path: string): Promise<Fingerprint | null>;
      revokePath(path: string): Promise<void>;
    };
  };
  find(path: string): DocumentRecord | undefined;
  edits: { get(path: string): string | undefined; delete(path: string): void };
  drafts: { forget(path: string): void };
  markSelfSaved(path: string): void;
  setError(error: string | null): void;
  /** Saves the entry document itself (never through the pages). */
  saveEntry(doc: DocumentRecord): Promise<string | null>;
  closeNow(path: string, options?: { discard?: boolean }): void;
}

const EMPTY: EntryPages = { pages: {}, activePage: null, applyNonce: 0, scrollY: 0 };
const isDirtyBuffer = (buffer: PageBuffer) => buffer.edited !== buffer.original;
const sameFingerprint = (a: Fingerprint, b: Fingerprint) => a.mtimeMs === b.mtimeMs && a.size === b.size;

export class PageBuffers {
  readonly store = new Store<PagesState>({ entries: {}, ask: null, conflict: null });

  constructor(private readonly ctx: PagesContext, private readonly onPathsChange: (paths: string[]) => void = () => {}) {}

  get state(): PagesState {
    return this.store.getState();
  }

  entry(entry: string): EntryPages {
    return this.state.entries[entry] ?? EMPTY;
  }

  private update(entry: string, change: (current: EntryPages) => EntryPages): void {
    const before = this.state.entries[entry];
    const next = change(before ?? EMPTY);
    this.store.set({ entries: { ...this.state.entries, [entry]: next } });
    if (Object.keys(before?.pages ?? {}).join('\n') !== Object.keys(next.pages).join('\n')) this.onPathsChange(this.pagePaths());
  }

  private setPage(entry: string, page: string, buffer: PageBuffer, bump = false): void {
    this.update(entry, (e) => ({ ...e, pages: { ...e.pages, [page]: buffer }, applyNonce: e.applyNonce + (bump ? 1 : 0) }));
  }

  private bump(entry: string): void {
    this.update(entry, (e) => ({ ...e, applyNonce: e.applyNonce + 1 }));
  }

  /** Every page path held in a buffer (for the watch list). */
  pagePaths(): string[] {
    return Object.values(this.state.entries).flatMap((e) => Object.keys(e.pages));
  }

  private entryDirty(entry: string): boolean {
    const doc = this.ctx.find(entry);
    const text = this.ctx.edits.get(entry);
    return !!doc && text !== undefined && text !== doc.content;
  }

  /** Whether a page other than the entry holds unsaved edits. */
  hasDirtyPages(entry: string): boolean {
    return Object.values(this.entry(entry).pages).some(isDirtyBuffer);
  }

  /** The entry first (when dirty), then every dirty page. */
  dirtyPages(entry: string): DirtyPage[] {
    const out: DirtyPage[] = [];
    if (this.entryDirty(entry)) out.push({ path: entry, name: baseName(entry) });
    for (const [path, buffer] of Object.entries(this.entry(entry).pages)) if (isDirtyBuffer(buffer)) out.push({ path, name: baseName(path) });
    return out;
  }

  dirtyPagePaths(entry: string): string[] {
    return this.dirtyPages(entry).map((p) => p.path);
  }

  ensurePage = async (entry: string, page: string): Promise<void> => {
    if (page === entry || this.entry(entry).pages[page]) return;
    try {
      const record = await this.ctx.deps.client.readDocument(page);
      if (this.entry(entry).pages[page] || !this.ctx.find(entry)) return;
      this.setPage(entry, page, { original: record.content, edited: record.content, encoding: record.encoding || 'UTF-8', fingerprint: record.fingerprint ?? null });
    } catch (error) {
      this.ctx.setError(errorText(error));
    }
  };

  pageChange = (entry: string, page: string, text: string): void => {
    const buffer = this.entry(entry).pages[page];
    if (buffer && buffer.edited !== text) this.setPage(entry, page, { ...buffer, edited: text });
  };

  setActivePage = (entry: string, page: string): void => {
    if (this.entry(entry).activePage !== page) this.update(entry, (e) => ({ ...e, activePage: page }));
  };

  setScroll = (entry: string, y: number): void => {
    const current = this.state.entries[entry];
    // Kept without telling the subscribers: it is only read when the view is created again.
    if (current) (current as { scrollY: number }).scrollY = y;
    else this.update(entry, (e) => ({ ...e, scrollY: y }));
  };

  discardPage = (entry: string, page: string): void => {
    if (page === entry) {
      this.ctx.edits.delete(entry);
      this.ctx.drafts.forget(entry);
      this.bump(entry);
      return;
    }
    const buffer = this.entry(entry).pages[page];
    if (buffer) this.setPage(entry, page, { ...buffer, edited: buffer.original }, true);
    else this.bump(entry);
  };

  savePage = async (entry: string, page: string): Promise<boolean> => {
    if (page === entry) {
      const doc = this.ctx.find(entry);
      const saved = doc ? await this.ctx.saveEntry(doc) : null;
      this.bump(entry);
      return saved !== null;
    }
    const buffer = this.entry(entry).pages[page];
    if (!buffer) return false;
    if (!isDirtyBuffer(buffer)) return true;
    const { client } = this.ctx.deps;
    if (buffer.fingerprint) {
      const now = await client.fileFingerprint(page).catch(() => null);
      if (now && !sameFingerprint(now, buffer.fingerprint)) {
        this.store.set({ conflict: { entry, page } });
        return false;
      }
    }
    const text = buffer.edited;
    let encoding: string;
    try {
      this.ctx.markSelfSaved(page);
      encoding = await client.writeDocument(page, text, buffer.encoding);
    } catch (error) {
      this.ctx.setError(errorText(error));
      return false;
    }
    this.ctx.markSelfSaved(page);
    const fingerprint = await client.fileFingerprint(page).catch(() => null);
    this.ctx.markSelfSaved(page);
    const latest = this.entry(entry).pages[page] ?? buffer;
    this.setPage(entry, page, { ...latest, original: text, encoding, fingerprint: fingerprint ?? buffer.fingerprint }, true);
    return true;
  };

  /** Saves the dirty pages in order, stopping at the first failure; true when all were saved. */
  saveAll = async (entry: string): Promise<boolean> => {
    for (const page of this.dirtyPages(entry)) if (!(await this.savePage(entry, page.path))) return false;
    return true;
  };

  discardAll = (entry: string): void => {
    this.ctx.edits.delete(entry);
    this.ctx.drafts.forget(entry);
    this.update(entry, (e) => {
      const pages: Record<string, PageBuffer> = {};
      for (const [path, buffer] of Object.entries(e.pages)) pages[path] = { ...buffer, edited: buffer.original };
      return { ...e, pages, applyNonce: e.applyNonce + 1 };
    });
  };

  /** Ctrl+S, the File menu and the status bar on an HTML tab. */
  saveShortcut = async (entry: string): Promise<boolean> => {
    const dirty = this.dirtyPages(entry);
    if (dirty.length === 1) return this.savePage(entry, dirty[0]!.path);
    if (dirty.length > 1) this.store.set({ ask: { entry, mode: 'save' } });
    return false;
  };

  /** Closing the tab: true when the pages dialog was raised instead. */
  askBeforeClose(entry: string): boolean {
    if (!this.hasDirtyPages(entry)) return false;
    this.store.set({ ask: { entry, mode: 'close' } });
    return true;
  }

  dismissAsk = (): void => this.store.set({ ask: null });

  /** A choice in the pages dialog; in close mode the tab closes when everything asked for worked. */
  answer = async (choice: 'current' | 'all' | 'discard'): Promise<void> => {
    const ask = this.state.ask;
    if (!ask) return;
    this.store.set({ ask: null });
    const { entry, mode } = ask;
    let ok = true;
    if (choice === 'discard') this.discardAll(entry);
    else if (choice === 'all') ok = await this.saveAll(entry);
    else ok = await this.savePage(entry, this.entry(entry).activePage ?? entry);
    if (mode === 'close' && ok) this.ctx.closeNow(entry, { discard: choice === 'discard' || undefined });
  };

  /** The entry whose buffer holds the page, if any. */
  holder(page: string): string | null {
    for (const [entry, pages] of Object.entries(this.state.entries)) if (pages.pages[page]) return entry;
    return null;
  }

  /** A change on disk of a page that is no tab; false when no buffer holds it. */
  changedOnDisk = async (page: string): Promise<boolean> => {
    const entry = this.holder(page);
    if (!entry) return false;
    const buffer = this.entry(entry).pages[page]!;
    if (buffer.fingerprint) {
      const now = await this.ctx.deps.client.fileFingerprint(page).catch(() => null);
      if (now && sameFingerprint(now, buffer.fingerprint)) return true;
    }
    if (isDirtyBuffer(buffer)) this.store.set({ conflict: { entry, page } });
    else await this.reread(entry, page, true);
    return true;
  };

  private async reread(entry: string, page: string, quiet: boolean): Promise<void> {
    try {
      const record = await this.ctx.deps.client.readDocument(page);
      if (!this.entry(entry).pages[page]) return;
      this.setPage(entry, page, { original: record.content, edited: record.content, encoding: record.encoding || 'UTF-8', fingerprint: record.fingerprint ?? null }, true);
    } catch (error) {
      if (!quiet) this.ctx.setError(errorText(error));
    }
  }

  /** "Reload from disk" in the page conflict. */
  reloadConflict = async (): Promise<void> => {
    const conflict = this.state.conflict;
    if (!conflict) return;
    this.store.set({ conflict: null });
    await this.reread(conflict.entry, conflict.page, false);
  };

  dismissConflict = (): void => this.store.set({ conflict: null });

  /** The tab closed: its buffers go, and so do the grants of its pages. */
  dropEntry(entry: string): void {
    const current = this.state.entries[entry];
    if (!current) return;
    const entries = { ...this.state.entries };
    delete entries[entry];
    const partial: Partial<PagesState> = { entries };
    if (this.state.ask?.entry === entry) partial.ask = null;
    if (this.state.conflict?.entry === entry) partial.conflict = null;
    this.store.set(partial);
    this.onPathsChange(this.pagePaths());
    for (const page of Object.keys(current.pages)) {
      if (!this.ctx.find(page) && !this.holder(page)) void this.ctx.deps.client.revokePath(page).catch(() => {});
    }
  }
}

/// HTML page buffers: an HTML tab edits the entry page through its edit buffer and every other
/// page of its site it navigated to through a buffer kept here, per entry and page path. Saving,
/// discarding, the pages dialog and changes on disk of those pages are handled here.
import type { DocumentRecord, Fingerprint } from '../document';
import { baseName } from '../format';
import { Store } from '../store';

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
export const isDirtyBuffer = (buffer: PageBuffer) => buffer.edited !== buffer.original;
const ops = () => import('./pageBufferOps');
type Ops = typeof import('./pageBufferOps');
// eslint-disable-next-line @typescript-eslint/no-explicit-any
const op = (buffers: PageBuffers, name: keyof Ops) => (...args: unknown[]) => ops().then((m) => (m[name] as (...a: any[]) => unknown)(buffers, ...args));

export class PageBuffers {
  readonly store = new Store<PagesState>({ entries: {}, ask: null, conflict: null });

  constructor(readonly ctx: PagesContext, private readonly onPathsChange: (paths: string[]) => void = () => {}) {}

  get state(): PagesState {
    return this.store.getState();
  }

  entry(entry: string): EntryPages {
    return this.state.entries[entry] ?? EMPTY;
  }

  update(entry: string, change: (current: EntryPages) => EntryPages): void {
    const before = this.state.entries[entry];
    const next = change(before ?? EMPTY);
    this.store.set({ entries: { ...this.state.entries, [entry]: next } });
    if (Object.keys(before?.pages ?? {}).join('\n') !== Object.keys(next.pages).join('\n')) this.onPathsChange(this.pagePaths());
  }

  setPage(entry: string, page: string, buffer: PageBuffer, bump = false): void {
    this.update(entry, (e) => ({ ...e, pages: { ...e.pages, [page]: buffer }, applyNonce: e.applyNonce + (bump ? 1 : 0) }));
  }

  bump(entry: string): void {
    this.update(entry, (e) => ({ ...e, applyNonce: e.applyNonce + 1 }));
  }

  // The operations that read and write load with the first of them.
  ensurePage = op(this, 'ensurePage') as (entry: string, page: string) => Promise<void>;
  discardPage = op(this, 'discardPage') as (entry: string, page: string) => void;
  savePage = op(this, 'savePage') as (entry: string, page: string) => Promise<boolean>;
  saveAll = op(this, 'saveAll') as (entry: string) => Promise<boolean>;
  discardAll = op(this, 'discardAll') as (entry: string) => void;
  /** Ctrl+S, the File menu and the status bar on an HTML tab with other pages edited. */
  saveShortcut = op(this, 'saveShortcut') as (entry: string) => Promise<boolean>;
  /** A choice in the pages dialog; in close mode the tab closes when everything asked for worked. */
  answer = op(this, 'answer') as (choice: 'current' | 'all' | 'discard') => Promise<void>;
  /** "Reload from disk" in the page conflict. */
  reloadConflict = op(this, 'reloadConflict') as () => Promise<void>;
  /** A change on disk of a page that is no tab (nothing happens when no buffer holds it). */
  changedOnDisk = async (page: string): Promise<boolean> => !!this.holder(page) && (await ops()).changedOnDisk(this, page);

  /** Every page path held in a buffer (for the watch list). */
  pagePaths(): string[] {
    return Object.values(this.state.entries).flatMap((e) => Object.keys(e.pages));
  }

  entryDirty(entry: string): boolean {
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



  pageChange = (entry: string, page: string, text: string): void => {
    const buffer = this.entry(entry).pages[page];
    if (buffer && buffer.edited !== text) this.setPage(entry, page, { ...buffer, edited: text });
  };

  setActivePage = (entry: string, page: string): void => {
    if (this.entry(entry).activePage !== page) this.update(entry, (e) => ({ ...e, activePage: page }));
  };

  setScroll = (entry: string, y: number): void => {
    // Kept without telling the subscribers: it is only read when the view is created again.
    const current = this.state.entries[entry];
    if (current) (current as { scrollY: number }).scrollY = y;
  };






  /** Closing the tab: true when the pages dialog was raised instead. */
  askBeforeClose(entry: string): boolean {
    if (!this.hasDirtyPages(entry)) return false;
    this.store.set({ ask: { entry, mode: 'close' } });
    return true;
  }

  dismissAsk = (): void => this.store.set({ ask: null });


  /** The entry whose buffer holds the page, if any. */
  holder(page: string): string | null {
    for (const [entry, pages] of Object.entries(this.state.entries)) if (pages.pages[page]) return entry;
    return null;
  }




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

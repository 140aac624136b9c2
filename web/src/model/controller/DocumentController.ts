/// The document controller: the open documents (tabs), the active one, edit buffers, closing and
/// reopening, and changes on disk. Drafts (drafts.ts), tab order and the closed list (tabs.ts),
/// and the watch list, session and view state (persistence.ts) are its parts; the watch list and
/// the session follow the state through subscriptions made in the constructor.
import * as host from '../../host';
import { takeEarlyPath, type RecentEntry, type StartupNotices, type UnopenedPath } from '../../host';
import { logEvent, logPerf } from '../diagnostics';
import type { DocumentRecord, Fingerprint, ViewMode } from '../document';
import type { DocumentPrinter, PrintMarkup } from '../documentPrint';
import { baseName, detectFormat, type DocFormat } from '../format';
import { isUntitledPath, isWebPath, normalizeUrl, OWN_ORIGIN_REFUSED, reorder, tabTitle, unsupportedMessage, untitledNumber, URL_REFUSED, webTitle } from '../rules';
import { Store } from '../store';
import { errorText } from '../text';
import { notify, type NotifyOptions, type ToastKind } from '../toasts';
import { Drafts } from './drafts';
import type { ImageSaver } from './imageSaving';
import { EditStore } from './editStore';
import { PageBuffers } from './pageBuffers';
import { Persistence } from './persistence';
import { INITIAL_STATE, type ClosedEntry, type ControllerState, type DocRecord } from './state';
import { QuietStorage } from './storage';
import { ClosedTabs, placed, TabKeys } from './tabs';

export type { ClosedEntry, ControllerState, DocRecord } from './state';
export { DRAFT_PREFIX, FILE_DRAFT_PREFIX } from './drafts';
export { SESSION_ACTIVE_KEY, SESSION_OPEN_KEY, VIEW_SAVE_DELAY_MS } from './persistence';
export { CLOSED_LIMIT } from './tabs';

type Client = Pick<
  typeof host,
  | 'readDocument'
  | 'readDocumentRest'
  | 'fileFingerprint'
  | 'initialOpenPath'
  | 'takeStartupNotices'
  | 'watchFiles'
  | 'revokePath'
  | 'saveSession'
  | 'loadSession'
  | 'clearSession'
  | 'grantKnownFileToken'
  | 'listRecent'
  | 'isPinnedPath'
  | 'togglePin'
  | 'recordRecent'
  | 'saveViewState'
  | 'openFileDialog'
  | 'destroyWindow'
  | 'isHost'
  | 'writeDocument'
  | 'saveFileDialog'
  | 'writeDocumentBase64'
  | 'grantExistingFilePath'
  | 'editImageExternal'
  | 'printCurrentWebview'
>;

export interface ControllerDeps {
  client: Client;
  notify: (message: string, kind?: ToastKind, options?: NotifyOptions) => void;
  storage: () => Storage | null;
  restoreSession: () => boolean;
  logEvent: (msg: string, detail?: string) => void;
  logPerf: (msg: string, start: number, detail?: string) => void;
  origin: () => string;
  /** The printer of a format that prints through sheets of its own (the renderer registry's). */
  loadDocumentPrinter: (format: DocFormat) => Promise<DocumentPrinter | null>;
}

export const SELF_SAVED_MS = 500;
export const REOPEN_FAILED = 'Couldn\u2019t reopen \u2014 the file may have been removed';

function defaultDeps(): ControllerDeps {
  return {
    client: host,
    notify: (message, kind, options) => void notify(message, kind, options),
    storage: () => {
      try {
        return window.localStorage;
      } catch {
        return null;
      }
    },
    restoreSession: () => true,
    logEvent,
    logPerf,
    origin: () => window.location.origin,
    // Only the app knows the renderers; a controller made without them has no sheet printers.
    loadDocumentPrinter: async () => null,
  };
}

// The write paths, loaded with the first save (one import site keeps the start-up scripts small).
const loadSaving = () => import('./saving');
// The rest of a large text, loaded with the first one.
const loadTextRest = () => import('./textRest');

export class DocumentController {
  readonly edits = new EditStore();
  private readonly store = new Store<ControllerState>(INITIAL_STATE);
  readonly deps: ControllerDeps;
  private readonly storage: QuietStorage;
  /** Also used by the write paths (saving.ts), as are `fingerprints`, `placeRecord` and `set`. */
  readonly drafts: Drafts;
  private readonly persistence: Persistence;
  private readonly tabKeys = new TabKeys();
  private readonly closed: ClosedTabs;
  private untitledCounter = 1;
  readonly fingerprints = new Map<string, Fingerprint>();
  private readonly selfSaved = new Map<string, number>();
  private readonly docxDirty = new Set<string>();
  /** The Word panes' savers, by path: each returns the document's current bytes. */
  private readonly wordSavers = new Map<string, () => Promise<ArrayBuffer | null>>();
  private readonly imageDirty = new Set<string>();
  /** The image viewers' exporters, by path. */
  private readonly imageSavers = new Map<string, ImageSaver>();
  readonly visited = new Set<string>();
  private restoreStarted = false;
  /** The HTML tabs' buffers of the other pages of their sites. */
  readonly pages: PageBuffers;

  constructor(deps: Partial<ControllerDeps> = {}) {
    this.deps = { ...defaultDeps(), ...deps };
    this.storage = new QuietStorage(this.deps.storage);
    this.drafts = new Drafts(this.storage);
    this.persistence = new Persistence(this.store, this.deps.client, this.storage, this.deps.restoreSession, this.deps.logEvent);
    this.closed = new ClosedTabs(
      (path) => this.find(path) !== undefined,
      (path) => void this.deps.client.revokePath(path).catch(() => {}),
    );
    this.pages = new PageBuffers(
      { ...this.pagesContext(), saveEntry: async (doc) => (await loadSaving()).saveText(this, doc) },
      (paths) => this.persistence.watchAlso(paths),
    );
    // The tabs' dirty marks follow the pages too.
    let dirtyEntries = '';
    this.pages.store.subscribe(() => {
      const key = Object.keys(this.pages.state.entries).filter((entry) => this.pages.hasDirtyPages(entry)).join('\n');
      if (key === dirtyEntries) return;
      dirtyEntries = key;
      this.set({ marks: this.state.marks + 1 });
    });
    // Before any view subscribes, so that the host hears of a change first.
    this.persistence.follow();
  }

  private pagesContext() {
    return {
      deps: this.deps,
      find: (path: string) => this.find(path),
      edits: this.edits,
      drafts: this.drafts,
      markSelfSaved: (path: string) => this.markSelfSaved(path),
      setError: (error: string | null) => this.setError(error),
      closeNow: (path: string, options?: { discard?: boolean }) => this.closeNow(path, options),
    };
  }

  // ---- store -------------------------------------------------------------------------------

  getState = (): ControllerState => this.store.getState();

  subscribe = (listener: () => void): (() => void) => this.store.subscribe(listener);

  set(partial: Partial<ControllerState>): void {
    this.store.set(partial);
  }

  private get state(): ControllerState {
    return this.store.getState();
  }

  private get docs(): readonly DocRecord[] {
    return this.state.docs;
  }

  /** Per-document view state (scroll offset, a renderer's own fields). */
  get viewMeta(): Map<string, Record<string, unknown>> {
    return this.persistence.viewMeta;
  }

  find(path: string): DocRecord | undefined {
    return this.state.docs.find((doc) => doc.path === path);
  }

  /** The document's current text: its edit buffer if present, else its clean content. */
  currentText(doc: DocumentRecord): string {
    return this.edits.get(doc.path) ?? doc.content;
  }

  // ---- simple queries ----------------------------------------------------------------------

  isDirty = (doc: DocumentRecord): boolean => {
    if (doc.format === 'web' || doc.format === 'pdf') return false;
    if (doc.format === 'docx') return this.docxDirty.has(doc.path);
    if (doc.format === 'image') return this.imageDirty.has(doc.path);
    if (doc.format === 'html' && this.pages.hasDirtyPages(doc.path)) return true;
    const text = this.edits.get(doc.path);
    return text !== undefined && text !== doc.content;
  };

  titleFor = (doc: DocumentRecord): string => tabTitle(doc, this.currentText(doc));

  closedEntries(): readonly ClosedEntry[] {
    return this.closed.list();
  }

  setError = (error: string | null): void => this.set({ error });

  // ---- activation and order ----------------------------------------------------------------

  activate = (path: string | null): void => {
    if (path !== null) {
      if (!this.find(path)) return;
      this.visited.add(path);
    }
    if (this.state.activePath !== path) this.set({ activePath: path });
  };

  reorderTabs = (from: string, to: string, where: 'before' | 'after'): void => {
    this.set({ docs: reorder(this.docs, (d) => d.path, from, to, where) });
  };

  // ---- opening -----------------------------------------------------------------------------

  placeRecord(path: string, record: DocumentRecord, extra: Partial<DocRecord> = {}): DocRecord {
    const next: DocRecord = { ...record, ...extra, path, tabKey: this.find(path)?.tabKey ?? this.tabKeys.next() };
    this.set({ docs: placed(this.docs, next) });
    return next;
  }

  /** `quiet` leaves failures out of the error dialog (session restore counts them instead). */
  /** Opens a file in a tab. `unsaved` is text a closed tab held: it replaces the file's text
   *  before the tab is shown, so the reopened tab never paints the file's older text first. */
  open = async (
    path: string,
    options: { background?: boolean; quiet?: boolean; unsaved?: string } = {},
  ): Promise<boolean> => {
    const { logEvent, logPerf } = this.deps;
    this.set({ error: null });
    logEvent('open:start', path);
    const refusal = unsupportedMessage(path);
    if (refusal) {
      this.set({ error: refusal });
      logEvent('open:unsupported', path);
      return false;
    }
    const start = performance.now();
    try {
      // A large text file's first lines show at once, read-only, while the rest comes; a reopened
      // tab's unsaved text is shown instead of the file's, so that file is read whole first.
      const record = await this.deps.client.readDocument(path, { firstLines: options.unsaved === undefined });
      logPerf('open:read', start, `${record.format}:${record.displayName}`);
      this.fingerprints.set(path, record.fingerprint);
      const doc = this.placeRecord(path, record);
      if (doc.restToken) void loadTextRest().then((m) => m.completeText(this, doc, options.unsaved, start));
      else {
        if (doc.format === 'txt') this.drafts.restoreFileEdits(path, doc.content, this.edits);
        if (options.unsaved !== undefined && options.unsaved !== doc.content) this.onTxtChange(path, doc.content, options.unsaved);
      }
      this.initView(doc);
      if (!options.background) this.activate(path);
      await this.deps.client.recordRecent({ path });
      await this.syncPinned(path);
      await this.refreshRecent();
      logPerf('open:ready', start, path);
      return true;
    } catch (error) {
      const text = errorText(error);
      if (!options.quiet) this.set({ error: text });
      logPerf('open:error', start, text);
      return false;
    }
  };

  private initView(doc: DocRecord): void {
    const views = { ...this.state.views };
    if (!(doc.path in views)) {
      if (doc.format === 'html') views[doc.path] = 'interactive';
      else if (doc.format === 'md' || doc.format === 'mdx') views[doc.path] = 'preview';
      else views[doc.path] = doc.lastView ?? 'preview';
      this.set({ views });
    }
    const meta = doc.viewMeta;
    this.viewMeta.set(doc.path, meta && typeof meta === 'object' && !Array.isArray(meta) ? { ...(meta as Record<string, unknown>) } : {});
  }

  syncPinned = async (path: string): Promise<void> => {
    this.setPinned(path, await this.deps.client.isPinnedPath(path));
  };

  private setPinned(path: string, pinned: boolean): void {
    if (this.state.pinnedPaths.has(path) === pinned) return;
    const next = new Set(this.state.pinnedPaths);
    if (pinned) next.add(path);
    else next.delete(path);
    this.set({ pinnedPaths: next });
  }

  /** Pins or unpins an open local file; drafts and web tabs cannot be pinned. */
  togglePin = async (path: string): Promise<void> => {
    const doc = this.find(path);
    if (isUntitledPath(path) || isWebPath(path) || doc?.format === 'web') return;
    const pinned = await this.deps.client.togglePin({
      path,
      displayName: baseName(path),
      format: doc?.format ?? detectFormat(path),
    });
    this.setPinned(path, pinned);
    await this.refreshRecent();
  };

  refreshRecent = async (): Promise<void> => {
    const recents = await this.deps.client.listRecent();
    this.set({ recents });
  };

  openLiveUrl = (input: string, options: { background?: boolean } = {}): boolean => {
    const url = normalizeUrl(input);
    if (!url) {
      this.set({ error: URL_REFUSED });
      return false;
    }
    let origin = '';
    try {
      origin = new URL(url).origin;
    } catch {
      /* normalizeUrl parsed it already */
    }
    if (origin === this.deps.origin()) {
      this.set({ error: OWN_ORIGIN_REFUSED });
      return false;
    }
    const path = `web:${url}`;
    if (this.find(path)) {
      if (!options.background) this.activate(path);
      return true;
    }
    const record: DocRecord = {
      path,
      displayName: webTitle(url),
      format: 'web',
      content: '',
      lossy: false,
      encoding: 'UTF-8',
      fingerprint: { mtimeMs: 0, size: 0 },
      tabKey: this.tabKeys.next(),
      web: { kind: 'url', url },
    };
    this.set({ docs: [...this.docs, record], views: { ...this.state.views, [path]: 'preview' } });
    this.viewMeta.set(path, {});
    if (!options.background) this.activate(path);
    return true;
  };

  openRecent = async (entry: RecentEntry): Promise<void> => {
    let path: string | null = null;
    try {
      path = await this.deps.client.grantKnownFileToken(entry.token);
    } catch {
      path = null;
    }
    if (!path) return;
    if (this.find(path)) this.activate(path);
    else await this.open(path);
  };

  onOpenDialog = async (): Promise<void> => {
    let path: string | null;
    try {
      path = await this.deps.client.openFileDialog();
    } catch (error) {
      this.set({ error: errorText(error) });
      return;
    }
    if (path) await this.open(path);
  };

  private addDraft(path: string, format: DocFormat, text: string, activate: boolean): void {
    const n = untitledNumber(path) ?? this.untitledCounter;
    if (n >= this.untitledCounter) this.untitledCounter = n + 1;
    const record: DocRecord = {
      path,
      displayName: `Untitled ${n}`,
      format,
      content: '',
      lossy: false,
      encoding: 'UTF-8',
      fingerprint: { mtimeMs: 0, size: 0 },
      tabKey: this.tabKeys.next(),
    };
    this.edits.set(path, text);
    this.drafts.keepNew(path, text);
    this.viewMeta.set(path, {});
    this.set({ docs: [...this.docs, record], views: { ...this.state.views, [path]: 'preview' } });
    if (activate) this.activate(path);
  }

  newDocument = (format: 'txt' | 'md' | 'docx' = 'txt'): string => {
    const path = `untitled:${this.untitledCounter}`;
    if (format === 'docx') {
      this.untitledCounter += 1;
      // A new Word document starts from the blank package, built on first use.
      void import('../blankDocx').then((m) => this.placeNew({ ...m.blankWordDraft(path), tabKey: this.tabKeys.next() }));
      return path;
    }
    this.addDraft(path, format, '', true);
    return path;
  };

  /** A new tab for a record, in front. */
  private placeNew(record: DocRecord): void {
    this.viewMeta.set(record.path, {});
    this.set({ docs: [...this.docs, record], views: { ...this.state.views, [record.path]: 'preview' } });
    this.activate(record.path);
  }

  duplicateAsDraft = (text: string, message = 'Duplicated as a draft'): string => {
    const path = `untitled:${this.untitledCounter}`;
    this.addDraft(path, 'txt', text, true);
    this.deps.notify(message, 'success');
    return path;
  };

  // ---- editing -----------------------------------------------------------------------------

  onTxtChange = (path: string, base: string, text: string): void => {
    this.edits.set(path, text);
    this.drafts.record(path, base, text);
  };

  markDocxDirty = (path: string, dirty = true): void => this.mark(this.docxDirty, path, dirty);
  markImageDirty = (path: string, dirty = true): void => this.mark(this.imageDirty, path, dirty);

  private mark(set: Set<string>, path: string, dirty: boolean): void {
    if (set.has(path) === dirty) return;
    if (dirty) set.add(path);
    else set.delete(path);
    this.set({ marks: this.state.marks + 1 });
  }

  /** Marks a path as written by this window, so the watcher's echo of the write is ignored. */
  markSelfSaved(path: string): void {
    this.selfSaved.set(path, Date.now() + SELF_SAVED_MS);
  }

  // ---- saving ------------------------------------------------------------------------------

  // The write paths load with the first save, keeping them out of the start-up scripts.
  /** Saves a text-like document in its own encoding; drafts go through save as. Returns the
   *  saved path, or null when nothing was written. */
  onSave = async (doc: DocumentRecord): Promise<string | null> => {
    // An HTML tab that edits other pages of its site saves through its pages.
    if (doc.format === 'html' && this.pages.hasDirtyPages(doc.path)) return (await this.pages.saveShortcut(doc.path)) ? doc.path : null;
    return (await loadSaving()).saveText(this, doc);
  };

  /** Asks for a path and saves the text there; the tab becomes the new file. Returns the new
   *  path, or null when nothing was written. */
  onSaveAs = async (doc: DocumentRecord): Promise<string | null> => (await loadSaving()).saveTextAs(this, doc);

  /** Writes the bytes a Word pane handed over (drafts ask for a path first). */
  onDocxSave = async (path: string, bytes: ArrayBuffer | Uint8Array): Promise<string | null> => (await loadSaving()).saveDocx(this, path, bytes);

  /** Registration of a Word pane's saver; null withdraws it. */
  registerWordSaver = (path: string, saver: (() => Promise<ArrayBuffer | null>) | null): void => {
    if (saver) this.wordSavers.set(path, saver);
    else this.wordSavers.delete(path);
  };

  wordSaver(path: string): (() => Promise<ArrayBuffer | null>) | undefined {
    return this.wordSavers.get(path);
  }

  /** Registration of an image viewer's exporter; null withdraws it. */
  registerImageSaver = (path: string, saver: ImageSaver | null): void => {
    if (saver) this.imageSavers.set(path, saver);
    else this.imageSavers.delete(path);
  };

  imageSaver(path: string): ImageSaver | undefined {
    return this.imageSavers.get(path);
  }

  /** Prints the document as the page (Word documents print through their pane). */
  /** Prints the document; a Word document hands over its pages (its pane lays them out). */
  onPrint = async (doc: DocumentRecord, pages?: PrintMarkup): Promise<void> => (await import('./printing')).printDocument(this, doc, pages);

  /** Opens an image in the desktop's image editor; a failure shows the error dialog. */
  onEditImageExternal = async (doc: DocumentRecord): Promise<void> => {
    if (doc.format !== 'image') return;
    await this.deps.client.editImageExternal(doc.path).catch((error: unknown) => this.set({ error: errorText(error) }));
  };

  // ---- views -------------------------------------------------------------------------------

  setView = (mode: ViewMode): void => {
    const path = this.state.activePath;
    if (!path) return;
    this.set({ views: { ...this.state.views, [path]: mode } });
    this.persistence.saveView(path, mode);
  };

  /** Records a content plane's scroll offset and schedules the view-state save. */
  onScroll = (path: string, scroll: number): void => this.persistence.patchView(path, { scroll });

  /** Merges a renderer's view-state report (the PDF viewer's) and schedules the save. */
  onViewState = (path: string, patch: Record<string, unknown>): void => this.persistence.patchView(path, patch);

  // ---- closing -----------------------------------------------------------------------------

  requestClose = (path: string): void => {
    const doc = this.find(path);
    if (!doc) return;
    if (!this.isDirty(doc) || doc.format === 'txt') {
      this.closeNow(path);
      return;
    }
    if (doc.format === 'html' && this.pages.askBeforeClose(path)) return;
    if (doc.format === 'docx') this.activate(path);
    this.set({ saveAskPath: path });
  };

  dismissSaveAsk = (): void => this.set({ saveAskPath: null });

  /** Removes the tab and cleans up after it. */
  closeNow = (path: string, options: { discard?: boolean } = {}): void => {
    const doc = this.find(path);
    if (!doc) return;
    const unsaved =
      !options.discard && doc.format === 'txt' && this.isDirty(doc) ? this.currentText(doc) : undefined;
    const docs = this.docs.filter((d) => d.path !== path);
    const partial: Partial<ControllerState> = { docs };
    if (this.state.activePath === path) partial.activePath = null;
    if (this.state.saveAskPath === path) partial.saveAskPath = null;
    if (this.state.conflictPath === path) partial.conflictPath = null;
    this.drafts.forget(path);
    if (doc.web) this.closed.push({ path, url: doc.web.url });
    else if (!isUntitledPath(path)) this.closed.push({ path, text: unsaved });
    else if (unsaved !== undefined) this.closed.push({ path, text: unsaved, format: doc.format });
    this.fingerprints.delete(path);
    this.edits.delete(path);
    this.docxDirty.delete(path);
    this.imageDirty.delete(path);
    this.pages.dropEntry(path);
    partial.closedCount = this.closed.length;
    this.set(partial);
  };

  closeAll = (): void => {
    const kept = this.docs.filter((d) => d.format !== 'txt' && this.isDirty(d));
    for (const doc of [...this.docs]) if (!kept.includes(doc)) this.closeNow(doc.path);
    if (kept.length > 0) {
      this.activate(kept[0]!.path);
      this.requestClose(kept[0]!.path);
    } else {
      this.activate(null);
    }
  };

  reopenLastClosed = async (): Promise<void> => {
    const entry = this.closed.pop();
    if (!entry) return;
    this.set({ closedCount: this.closed.length });
    if (entry.url) {
      this.openLiveUrl(entry.url);
      return;
    }
    if (isUntitledPath(entry.path)) {
      if (!this.find(entry.path)) this.addDraft(entry.path, entry.format ?? 'txt', entry.text ?? '', true);
      else this.activate(entry.path);
      return;
    }
    if (this.find(entry.path)) {
      this.activate(entry.path);
      return;
    }
    const ok = await this.open(entry.path, { unsaved: entry.text });
    if (!ok) {
      this.set({ error: null });
      this.deps.notify(REOPEN_FAILED, 'info');
    }
  };

  // ---- images ------------------------------------------------------------------------------

  openImageSibling = async (from: string, to: string): Promise<void> => {
    if (from === to) return;
    const fromDoc = this.find(from);
    if (fromDoc && this.imageDirty.has(from)) {
      await this.open(to);
      return;
    }
    if (this.find(to)) {
      this.activate(to);
      return;
    }
    try {
      const record = await this.deps.client.readDocument(to);
      this.fingerprints.set(to, record.fingerprint);
      const key = fromDoc?.tabKey ?? this.tabKeys.next();
      const next: DocRecord = { ...record, path: to, tabKey: key };
      const docs = fromDoc ? this.docs.map((d) => (d.path === from ? next : d)) : [...this.docs, next];
      const views = { ...this.state.views, [to]: 'preview' as ViewMode };
      this.viewMeta.set(to, {});
      this.fingerprints.delete(from);
      const marks = this.imageDirty.delete(from) ? this.state.marks + 1 : this.state.marks;
      this.set({ docs, views, marks });
      this.activate(to);
      await this.syncPinned(to);
    } catch (error) {
      this.set({ error: errorText(error) });
    }
  };

  // ---- changes on disk ---------------------------------------------------------------------

  reload = async (path: string): Promise<void> => {
    if (isWebPath(path)) return;
    const until = this.selfSaved.get(path);
    if (until !== undefined) {
      if (Date.now() <= until) return;
      this.selfSaved.delete(path);
    }
    const known = this.fingerprints.get(path);
    if (known) {
      const now = await this.deps.client.fileFingerprint(path).catch(() => null);
      if (now && now.mtimeMs === known.mtimeMs && now.size === known.size) return;
    }
    const doc = this.find(path);
    if (!doc) {
      await this.pages.changedOnDisk(path);
      return;
    }
    if (this.isDirty(doc)) this.set({ conflictPath: path });
    else await this.applyReload(path);
  };

  applyReload = async (path: string): Promise<void> => {
    if (isWebPath(path)) return;
    if (this.state.conflictPath === path) this.set({ conflictPath: null });
    try {
      const record = await this.deps.client.readDocument(path);
      if (!this.find(path)) return;
      this.fingerprints.set(path, record.fingerprint);
      this.placeRecord(path, record);
      this.edits.delete(path);
    } catch {
      /* the tab keeps its current record */
    }
  };

  dismissConflict = (): void => this.set({ conflictPath: null });

  // ---- session -----------------------------------------------------------------------------

  /** Writes the session (it also follows every change of the tabs and the active tab). */
  persistSession(force = false): void {
    this.persistence.persistSession(force);
  }

  /** Takes every queued start-up path from the host, in order, until it answers null. */
  private async takeInitialPaths(): Promise<string[]> {
    const paths: string[] = [];
    const host = this.deps.client.isHost();
    // The page's start may have asked for the first path already (see earlyPath.ts).
    let early = takeEarlyPath();
    // The host's queue is finite and also holds files a second launch handed over while the
    // page was starting, so it is read until it answers null.
    for (;;) {
      let path: string | null;
      try {
        path = await (early ?? this.deps.client.initialOpenPath());
      } catch {
        path = null;
      }
      // A null answer at the start does not end the queue: files may have been handed over since.
      if (early) {
        early = null;
        if (!path) continue;
      }
      if (!path) break;
      if (!paths.includes(path)) paths.push(path);
      // Outside the host the answer is fixed, so one question is enough.
      if (!host) break;
    }
    return paths;
  }

  /** Files handed over that could not be opened, said in the window until dismissed. */
  reportUnopened = (unopened: unknown): Promise<void> => this.tell({ unopened: unopened as UnopenedPath[] });

  /** Tells once what went wrong at start-up: the library, and start-up files not opened. */
  private async showStartupNotices(): Promise<void> {
    await this.tell(await this.deps.client.takeStartupNotices().catch(() => null));
  }

  // The texts load only when there is something to say.
  private async tell(notices: Partial<StartupNotices> | null): Promise<void> {
    if (notices?.database || notices?.unopened?.length) (await import('../startupNotices')).tellStartupNotices(notices, this.deps.notify);
  }

  restore = async (): Promise<void> => {
    if (this.restoreStarted) return;
    this.restoreStarted = true;
    const initial = await this.takeInitialPaths();
    this.set({ initialPaths: initial });
    await this.showStartupNotices();
    await this.refreshRecent().catch(() => {});

    this.drafts.dropStale();
    const stored = this.persistence.storedDrafts();
    const drafts = Drafts.draftPaths(stored.open);
    const storedActive = stored.active;
    for (const path of drafts) {
      if (this.find(path)) continue;
      this.addDraft(path, 'txt', this.drafts.draftText(path), false);
    }
    let draftActivated = false;
    const draftToActivate = storedActive && drafts.includes(storedActive) ? storedActive : drafts[0];
    if (draftToActivate) {
      this.activate(draftToActivate);
      draftActivated = true;
    }

    if (this.deps.restoreSession()) {
      try {
        const tabs = await this.deps.client.loadSession();
        let missing = 0;
        let firstOpened: string | null = null;
        let markedActive: string | null = null;
        for (const [token, active] of tabs) {
          let path: string | null = null;
          try {
            path = await this.deps.client.grantKnownFileToken(token);
          } catch {
            path = null;
          }
          if (!path) {
            missing += 1;
            continue;
          }
          // A granted entry whose file can no longer be read is missing too.
          if (await this.open(path, { background: true, quiet: true })) {
            firstOpened ??= path;
            if (active) markedActive = path;
          } else {
            missing += 1;
          }
        }
        if (markedActive) this.activate(markedActive);
        else if (!draftActivated && firstOpened) this.activate(firstOpened);
        if (missing > 0) this.deps.notify(`${missing} session file(s) not found`, 'info');
      } catch {
        /* a session that cannot be loaded is ignored */
      }
    }

    this.set({ restored: true });
    this.persistSession(true);
    for (const [index, path] of initial.entries()) await this.open(path, { background: index > 0 });
  };

  /** Quit guard: true when closing the window has to ask first. */
  needsQuitConfirmation(): boolean {
    return this.docs.some((d) => d.format !== 'txt' && this.isDirty(d));
  }

  askQuit = (ask: boolean): void => this.set({ quitAsk: ask });

  quitNow = async (): Promise<void> => {
    this.set({ quitAsk: false });
    await this.deps.client.destroyWindow();
  };
}

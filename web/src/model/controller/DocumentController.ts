/// The document controller: the open documents (tabs), the active one, edit buffers and drafts,
/// closing and reopening, changes on disk, the watch list and the saved session.
import * as client from '../../host';
import type { RecentEntry } from '../../host';
import type { DocumentRecord, Fingerprint, ViewMode } from '../document';
import { logEvent, logPerf } from '../diagnostics';
import { baseName, detectFormat, type DocFormat } from '../format';
import { errorText } from '../text';
import { notify, type ToastKind } from '../../views/Toasts';
import { EditStore } from './editStore';
import {
  isUntitledPath,
  isWebPath,
  normalizeUrl,
  OWN_ORIGIN_REFUSED,
  reorder,
  tabTitle,
  unsupportedMessage,
  untitledNumber,
  URL_REFUSED,
  watchList,
  webTitle,
} from '../rules';

export interface DocRecord extends DocumentRecord {
  tabKey: string;
  web?: { kind: 'url'; url: string };
}

export interface ClosedEntry {
  path: string;
  url?: string;
  /** Unsaved text the tab held when it closed, so reopening brings the edits back. */
  text?: string;
  format?: DocFormat;
}

export interface ControllerState {
  docs: readonly DocRecord[];
  activePath: string | null;
  views: Readonly<Record<string, ViewMode>>;
  error: string | null;
  conflictPath: string | null;
  saveAskPath: string | null;
  quitAsk: boolean;
  /** Recent entries from the host, newest first. */
  recents: readonly RecentEntry[];
  /** Open paths known to be pinned, refreshed after every open and every toggle. */
  pinnedPaths: ReadonlySet<string>;
  /** Bumped when a Word or image dirty mark changes. */
  marks: number;
  closedCount: number;
  restored: boolean;
  /** The start-up paths the host handed out; null until they were asked for. */
  initialPaths: readonly string[] | null;
}

type Client = Pick<
  typeof client,
  | 'readDocument'
  | 'fileFingerprint'
  | 'initialOpenPath'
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
>;

export interface ControllerDeps {
  client: Client;
  notify: (message: string, kind?: ToastKind) => void;
  storage: () => Storage | null;
  restoreSession: () => boolean;
  logEvent: (msg: string, detail?: string) => void;
  logPerf: (msg: string, start: number, detail?: string) => void;
  origin: () => string;
}

export const DRAFT_PREFIX = 'pk.draft.';
export const FILE_DRAFT_PREFIX = 'pk.filedraft.';
export const SESSION_OPEN_KEY = 'pk.session.open';
export const SESSION_ACTIVE_KEY = 'pk.session.active';
export const CLOSED_LIMIT = 10;
export const VIEW_SAVE_DELAY_MS = 400;
export const SELF_SAVED_MS = 500;
/** Upper bound on start-up paths taken from the host's queue in one start. */
const INITIAL_PATH_LIMIT = 64;

export const REOPEN_FAILED = 'Couldn\u2019t reopen \u2014 the file may have been removed';

function defaultDeps(): ControllerDeps {
  return {
    client,
    notify: (message, kind) => void notify(message, kind),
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
  };
}

export class DocumentController {
  readonly edits = new EditStore();
  private state: ControllerState = {
    docs: [],
    activePath: null,
    views: {},
    error: null,
    conflictPath: null,
    saveAskPath: null,
    quitAsk: false,
    recents: [],
    pinnedPaths: new Set(),
    marks: 0,
    closedCount: 0,
    restored: false,
    initialPaths: null,
  };
  private readonly listeners = new Set<() => void>();
  private readonly deps: ControllerDeps;
  private tabCounter = 0;
  private untitledCounter = 1;
  private readonly fingerprints = new Map<string, Fingerprint>();
  private readonly selfSaved = new Map<string, number>();
  private readonly docxDirty = new Set<string>();
  private readonly imageDirty = new Set<string>();
  private closed: ClosedEntry[] = [];
  readonly visited = new Set<string>();
  readonly viewMeta = new Map<string, Record<string, unknown>>();
  private viewTimer: ReturnType<typeof setTimeout> | null = null;
  private pendingViewPath: string | null = null;
  private watchKey: string | null = null;
  private sessionKey: string | null = null;
  private restoreStarted = false;

  constructor(deps: Partial<ControllerDeps> = {}) {
    this.deps = { ...defaultDeps(), ...deps };
  }

  // ---- store -------------------------------------------------------------------------------

  getState = (): ControllerState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(partial: Partial<ControllerState>): void {
    const before = this.state;
    this.state = { ...this.state, ...partial };
    if (before.docs !== this.state.docs) this.syncWatchList();
    if (before.docs !== this.state.docs || before.activePath !== this.state.activePath) this.persistSession();
    for (const listener of [...this.listeners]) listener();
  }

  private get docs(): readonly DocRecord[] {
    return this.state.docs;
  }

  find(path: string): DocRecord | undefined {
    return this.state.docs.find((doc) => doc.path === path);
  }

  private storage(): Storage | null {
    return this.deps.storage();
  }

  private storageSet(key: string, value: string): void {
    try {
      this.storage()?.setItem(key, value);
    } catch {
      /* storage full or disabled */
    }
  }

  private storageRemove(key: string): void {
    try {
      this.storage()?.removeItem(key);
    } catch {
      /* ignored */
    }
  }

  private storageGet(key: string): string | null {
    try {
      return this.storage()?.getItem(key) ?? null;
    } catch {
      return null;
    }
  }

  private nextTabKey(): string {
    this.tabCounter += 1;
    return `tab:${this.tabCounter}`;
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
    const text = this.edits.get(doc.path);
    return text !== undefined && text !== doc.content;
  };

  titleFor = (doc: DocumentRecord): string => tabTitle(doc, this.currentText(doc));

  closedEntries(): readonly ClosedEntry[] {
    return this.closed;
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

  private placeRecord(path: string, record: DocumentRecord, extra: Partial<DocRecord> = {}): DocRecord {
    const existing = this.find(path);
    const next: DocRecord = { ...record, ...extra, path, tabKey: existing?.tabKey ?? this.nextTabKey() };
    const docs = existing ? this.docs.map((d) => (d.path === path ? next : d)) : [...this.docs, next];
    this.set({ docs });
    return next;
  }

  /** `quiet` leaves failures out of the error dialog (session restore counts them instead). */
  open = async (path: string, options: { background?: boolean; quiet?: boolean } = {}): Promise<boolean> => {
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
      const record = await this.deps.client.readDocument(path);
      logPerf('open:read', start, `${record.format}:${record.displayName}`);
      this.fingerprints.set(path, record.fingerprint);
      const doc = this.placeRecord(path, record);
      if (doc.format === 'txt') this.restoreFileDraft(path, doc.content);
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

  private restoreFileDraft(path: string, content: string): void {
    const key = FILE_DRAFT_PREFIX + path;
    const raw = this.storageGet(key);
    if (raw === null) return;
    let draft: { base?: unknown; text?: unknown } | null = null;
    try {
      draft = JSON.parse(raw) as { base?: unknown; text?: unknown };
    } catch {
      draft = null;
    }
    if (draft && draft.base === content && typeof draft.text === 'string' && draft.text !== content) {
      this.edits.set(path, draft.text);
    } else {
      this.storageRemove(key);
    }
  }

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
      tabKey: this.nextTabKey(),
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
      tabKey: this.nextTabKey(),
    };
    this.edits.set(path, text);
    if (text !== '') this.storageSet(DRAFT_PREFIX + path, text);
    this.viewMeta.set(path, {});
    this.set({ docs: [...this.docs, record], views: { ...this.state.views, [path]: 'preview' } });
    if (activate) this.activate(path);
  }

  newDocument = (format: 'txt' | 'md' = 'txt'): string => {
    const path = `untitled:${this.untitledCounter}`;
    this.addDraft(path, format, '', true);
    return path;
  };

  duplicateAsDraft = (text: string, message = 'Duplicated as a draft'): string => {
    const path = `untitled:${this.untitledCounter}`;
    this.addDraft(path, 'txt', text, true);
    this.deps.notify(message, 'success');
    return path;
  };

  // ---- editing -----------------------------------------------------------------------------

  onTxtChange = (path: string, base: string, text: string): void => {
    this.edits.set(path, text);
    if (isUntitledPath(path)) {
      if (text === base) this.storageRemove(DRAFT_PREFIX + path);
      else this.storageSet(DRAFT_PREFIX + path, text);
    } else if (text === base) {
      this.storageRemove(FILE_DRAFT_PREFIX + path);
    } else {
      this.storageSet(FILE_DRAFT_PREFIX + path, JSON.stringify({ base, text }));
    }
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

  // ---- views -------------------------------------------------------------------------------

  setView = (mode: ViewMode): void => {
    const path = this.state.activePath;
    if (!path) return;
    this.set({ views: { ...this.state.views, [path]: mode } });
    if (!isUntitledPath(path) && !isWebPath(path)) {
      void this.deps.client.saveViewState(path, mode, this.viewMeta.get(path) ?? {}).catch(() => {});
    }
  };

  /** Records a content plane's scroll offset and schedules the view-state save. */
  onScroll = (path: string, scroll: number): void => {
    const meta = { ...(this.viewMeta.get(path) ?? {}), scroll };
    this.viewMeta.set(path, meta);
    this.scheduleViewSave(path);
  };

  /** Merges a renderer's view-state report (the PDF viewer's) and schedules the save. */
  onViewState = (path: string, patch: Record<string, unknown>): void => {
    this.viewMeta.set(path, { ...(this.viewMeta.get(path) ?? {}), ...patch });
    this.scheduleViewSave(path);
  };

  private scheduleViewSave(path: string): void {
    if (isUntitledPath(path) || isWebPath(path)) return;
    if (this.viewTimer !== null) clearTimeout(this.viewTimer);
    this.pendingViewPath = path;
    this.viewTimer = setTimeout(() => {
      this.viewTimer = null;
      const target = this.pendingViewPath;
      this.pendingViewPath = null;
      if (!target) return;
      void this.deps.client
        .saveViewState(target, this.state.views[target] ?? 'preview', this.viewMeta.get(target) ?? {})
        .catch(() => {});
    }, VIEW_SAVE_DELAY_MS);
  }

  // ---- closing -----------------------------------------------------------------------------

  requestClose = (path: string): void => {
    const doc = this.find(path);
    if (!doc) return;
    if (!this.isDirty(doc) || doc.format === 'txt') {
      this.closeNow(path);
      return;
    }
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
    this.storageRemove((isUntitledPath(path) ? DRAFT_PREFIX : FILE_DRAFT_PREFIX) + path);
    if (doc.web) this.pushClosed({ path, url: doc.web.url });
    else if (!isUntitledPath(path)) this.pushClosed({ path, text: unsaved });
    else if (unsaved !== undefined) this.pushClosed({ path, text: unsaved, format: doc.format });
    this.fingerprints.delete(path);
    this.edits.delete(path);
    this.docxDirty.delete(path);
    this.imageDirty.delete(path);
    partial.closedCount = this.closed.length;
    this.set(partial);
  };

  private pushClosed(entry: ClosedEntry): void {
    const list = this.closed.filter((e) => e.path !== entry.path);
    list.push(entry);
    while (list.length > CLOSED_LIMIT) {
      const dropped = list.shift()!;
      // A file that fell off the list loses its grant, unless a tab has it open again.
      if (!dropped.url && !isUntitledPath(dropped.path) && !this.find(dropped.path)) {
        void this.deps.client.revokePath(dropped.path).catch(() => {});
      }
    }
    this.closed = list;
  }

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
    const ok = await this.open(entry.path);
    if (!ok) {
      this.set({ error: null });
      this.deps.notify(REOPEN_FAILED, 'info');
      return;
    }
    const doc = this.find(entry.path);
    if (doc && entry.text !== undefined && entry.text !== doc.content) this.onTxtChange(doc.path, doc.content, entry.text);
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
      const key = fromDoc?.tabKey ?? this.nextTabKey();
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
    if (!doc) return;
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

  private syncWatchList(): void {
    const paths = watchList(this.docs.filter((d) => !isUntitledPath(d.path) && !isWebPath(d.path)).map((d) => d.path));
    const key = paths.join('\n');
    if (key === this.watchKey) return;
    this.watchKey = key;
    void this.deps.client.watchFiles(paths).catch((error: unknown) => this.deps.logEvent('watch:error', errorText(error)));
  }

  // ---- session -----------------------------------------------------------------------------

  /** Writes the session; runs on every change of the tabs, the active tab or the restore setting. */
  persistSession(force = false): void {
    if (!this.state.restored) return;
    const restore = this.deps.restoreSession();
    const key = JSON.stringify([this.docs.map((d) => d.path), this.state.activePath, restore]);
    if (!force && key === this.sessionKey) return;
    this.sessionKey = key;
    const untitled = this.docs.filter((d) => isUntitledPath(d.path)).map((d) => d.path);
    this.storageSet(SESSION_OPEN_KEY, JSON.stringify(untitled));
    const active = this.state.activePath;
    if (active && isUntitledPath(active)) this.storageSet(SESSION_ACTIVE_KEY, active);
    else this.storageRemove(SESSION_ACTIVE_KEY);
    const files = this.docs.filter((d) => !isUntitledPath(d.path) && !isWebPath(d.path));
    const call = restore
      ? this.deps.client.saveSession(files.map((d) => [d.path, d.path === active] as [string, boolean]))
      : this.deps.client.clearSession();
    void call.catch((error: unknown) => this.deps.logEvent('session:error', errorText(error)));
  }

  /** Takes every queued start-up path from the host, in order, until it answers null. */
  private async takeInitialPaths(): Promise<string[]> {
    const paths: string[] = [];
    const host = this.deps.client.isHost();
    for (let i = 0; i < INITIAL_PATH_LIMIT; i += 1) {
      let path: string | null;
      try {
        path = await this.deps.client.initialOpenPath();
      } catch {
        path = null;
      }
      if (!path) break;
      if (!paths.includes(path)) paths.push(path);
      // Outside the host the answer is fixed, so one question is enough.
      if (!host) break;
    }
    return paths;
  }

  restore = async (): Promise<void> => {
    if (this.restoreStarted) return;
    this.restoreStarted = true;
    const initial = await this.takeInitialPaths();
    this.set({ initialPaths: initial });
    await this.refreshRecent().catch(() => {});

    const storage = this.storage();
    try {
      if (storage) {
        const stale: string[] = [];
        for (let i = 0; i < storage.length; i += 1) {
          const key = storage.key(i);
          if (key && key.startsWith(DRAFT_PREFIX) && !key.startsWith(`${DRAFT_PREFIX}untitled:`)) stale.push(key);
        }
        for (const key of stale) storage.removeItem(key);
      }
    } catch {
      /* ignored */
    }

    let drafts: string[] = [];
    try {
      const parsed: unknown = JSON.parse(this.storageGet(SESSION_OPEN_KEY) ?? '[]');
      if (Array.isArray(parsed)) drafts = parsed.filter((p): p is string => typeof p === 'string' && untitledNumber(p) !== null);
    } catch {
      drafts = [];
    }
    drafts = [...new Set(drafts)];
    const storedActive = this.storageGet(SESSION_ACTIVE_KEY);
    for (const path of drafts) {
      if (this.find(path)) continue;
      this.addDraft(path, 'txt', this.storageGet(DRAFT_PREFIX + path) ?? '', false);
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

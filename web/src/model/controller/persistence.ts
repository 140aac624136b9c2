/// What the controller keeps outside the page: the host's watch list of open files, the session
/// (open files and drafts, the active tab) and each document's view state. The watch list and the
/// session follow the store by explicit subscriptions (see `follow`).
import type { SessionTabs } from '../../host';
import type { ViewMode } from '../document';
import { isUntitledPath, isWebPath, watchList } from '../rules';
import { onChange, type Store } from '../store';
import { errorText } from '../text';
import type { ControllerState, DocRecord } from './state';
import type { QuietStorage } from './storage';

export const SESSION_OPEN_KEY = 'pk.session.open';
export const SESSION_ACTIVE_KEY = 'pk.session.active';
export const VIEW_SAVE_DELAY_MS = 400;

export interface PersistenceClient {
  watchFiles(paths: string[]): Promise<void>;
  saveSession(tabs: SessionTabs): Promise<void>;
  clearSession(): Promise<void>;
  saveViewState(path: string, lastView: ViewMode | null, viewMeta: unknown): Promise<void>;
}

const isFile = (doc: DocRecord) => !isUntitledPath(doc.path) && !isWebPath(doc.path);

export class Persistence {
  private watchKey: string | null = null;
  private sessionKey: string | null = null;
  private viewTimer: ReturnType<typeof setTimeout> | null = null;
  private pendingViewPath: string | null = null;
  /** Per-document view state (scroll offset, a renderer's own fields), saved with the view. */
  readonly viewMeta = new Map<string, Record<string, unknown>>();

  constructor(
    private readonly store: Store<ControllerState>,
    private readonly client: PersistenceClient,
    private readonly storage: QuietStorage,
    private readonly restoreSession: () => boolean,
    private readonly logEvent: (msg: string, detail?: string) => void,
  ) {}

  /** Subscribes the watch list to the tabs and the session to the tabs and the active tab. */
  follow(): () => void {
    const offs = [
      onChange(this.store, (s) => s.docs, () => {
        this.syncWatchList();
        this.persistSession();
      }),
      onChange(this.store, (s) => s.activePath, () => this.persistSession()),
    ];
    return () => offs.forEach((off) => off());
  }

  private alsoWatched: readonly string[] = [];

  /** Files watched besides the open tabs (the pages an HTML tab holds in buffers). */
  watchAlso(paths: readonly string[]): void {
    this.alsoWatched = paths;
    this.syncWatchList();
  }

  private syncWatchList(): void {
    const paths = watchList([...this.store.getState().docs.filter(isFile).map((d) => d.path), ...this.alsoWatched]);
    const key = paths.join('\n');
    if (key === this.watchKey) return;
    this.watchKey = key;
    void this.client.watchFiles(paths).catch((error: unknown) => this.logEvent('watch:error', errorText(error)));
  }

  /** Writes the session once it has been restored; `force` writes it even when unchanged. */
  persistSession(force = false): void {
    const { docs, activePath, restored } = this.store.getState();
    if (!restored) return;
    const restore = this.restoreSession();
    const key = JSON.stringify([docs.map((d) => d.path), activePath, restore]);
    if (!force && key === this.sessionKey) return;
    this.sessionKey = key;
    const untitled = docs.filter((d) => isUntitledPath(d.path)).map((d) => d.path);
    this.storage.set(SESSION_OPEN_KEY, JSON.stringify(untitled));
    if (activePath && isUntitledPath(activePath)) this.storage.set(SESSION_ACTIVE_KEY, activePath);
    else this.storage.remove(SESSION_ACTIVE_KEY);
    const files = docs.filter(isFile);
    const call = restore
      ? this.client.saveSession(files.map((d) => [d.path, d.path === activePath] as [string, boolean]))
      : this.client.clearSession();
    void call.catch((error: unknown) => this.logEvent('session:error', errorText(error)));
  }

  /** The drafts the last session had open, and its active draft. */
  storedDrafts(): { open: unknown; active: string | null } {
    let open: unknown = [];
    try {
      open = JSON.parse(this.storage.get(SESSION_OPEN_KEY) ?? '[]');
    } catch {
      open = [];
    }
    return { open, active: this.storage.get(SESSION_ACTIVE_KEY) };
  }

  /** Saves a view change at once (files only). */
  saveView(path: string, mode: ViewMode): void {
    if (isUntitledPath(path) || isWebPath(path)) return;
    void this.client.saveViewState(path, mode, this.viewMeta.get(path) ?? {}).catch(() => {});
  }

  /** Merges into a document's view state and schedules the save. */
  patchView(path: string, patch: Record<string, unknown>): void {
    this.viewMeta.set(path, { ...(this.viewMeta.get(path) ?? {}), ...patch });
    this.scheduleViewSave(path);
  }

  private scheduleViewSave(path: string): void {
    if (isUntitledPath(path) || isWebPath(path)) return;
    if (this.viewTimer !== null) clearTimeout(this.viewTimer);
    this.pendingViewPath = path;
    this.viewTimer = setTimeout(() => {
      this.viewTimer = null;
      const target = this.pendingViewPath;
      this.pendingViewPath = null;
      if (!target) return;
      void this.client
        .saveViewState(target, this.store.getState().views[target] ?? 'preview', this.viewMeta.get(target) ?? {})
        .catch(() => {});
    }, VIEW_SAVE_DELAY_MS);
  }
}

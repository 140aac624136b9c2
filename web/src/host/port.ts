/// The host as the rest of the interface sees it: one asynchronous method per host command, host
/// events and window operations. The desktop, QA-sample and plain-browser hosts implement it; the
/// public module picks one for each call.
import type { ClipboardContent, HostEventName, PrintOutcome, SessionTabs, StartupNotices } from '../generated/hostContract';
import type { DocumentRecord, Fingerprint, ViewMode } from '../model/document';

export type HostKind = 'desktop' | 'qa' | 'browser';

export interface RecentEntry {
  token: string;
  displayName: string;
  format: string;
}

export type { ClipboardContent, DatabaseNotice, PrintOutcome, SessionTabs, StartupNotices, UnopenedPath } from '../generated/hostContract';

/** A sheet's size in points (1/72 inch). */
export interface PaperSize {
  widthPt: number;
  heightPt: number;
}

export interface PinTarget {
  path: string;
  displayName: string;
  format: string;
}

export interface CloseRequest {
  preventDefault(): void;
}

/** Operations on the application window; each does nothing where there is no desktop window. */
export interface WindowPort {
  show(): Promise<void>;
  focus(): Promise<void>;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  isMaximized(): Promise<boolean>;
  close(): Promise<void>;
  destroy(): Promise<void>;
  startDragging(): Promise<void>;
  onCloseRequested(handler: (event: CloseRequest) => void): Promise<() => void>;
}

export interface HostPort {
  readonly kind: HostKind;
  readonly window: WindowPort;
  /** Subscribes to a host event; resolves to its unsubscribe function. */
  listen(event: HostEventName, callback: (payload: unknown) => void): Promise<() => void>;

  openFileDialog(): Promise<string | null>;
  saveFileDialog(defaultName?: string | null, format?: string | null): Promise<string | null>;
  initialOpenPath(): Promise<string | null>;
  /** What went wrong at start-up that the user has to hear about; each notice is handed out once. */
  takeStartupNotices(): Promise<StartupNotices>;
  /** With `firstLines`, a large text that opens in the editor may come as its first lines only;
   *  the record's `restToken` then names the rest. */
  readDocument(path: string, options?: { firstLines?: boolean }): Promise<DocumentRecord>;
  /** A piece of the rest of a text read by its first part, from `offset` (0, then each `next`). */
  readDocumentRest(token: string, offset: number): Promise<{ text: string; next: number | null }>;
  fileFingerprint(path: string): Promise<Fingerprint | null>;
  writeDocument(path: string, content: string, encoding?: string | null): Promise<string>;
  writeDocumentBase64(path: string, bytes: Uint8Array): Promise<void>;
  readRelativeAsset(docPath: string, rel: string, rootPath?: string | null): Promise<unknown>;
  readRelativeScript(docPath: string, rel: string, rootPath?: string | null): Promise<unknown>;
  grantRelativeFile(docPath: string, rel: string, rootPath?: string | null): Promise<unknown>;
  grantKnownFileToken(token: string): Promise<string | null>;
  grantExistingFilePath(path: string): Promise<string | null>;
  revokePath(path: string): Promise<void>;
  listSiblingImages(path: string): Promise<unknown[]>;
  watchFiles(paths: string[]): Promise<void>;

  listRecent(): Promise<RecentEntry[]>;
  recordRecent(doc: { path: string }): Promise<void>;
  togglePin(doc: PinTarget): Promise<boolean>;
  isPinnedPath(path: string): Promise<boolean>;
  saveViewState(path: string, lastView: ViewMode | null, viewMeta: unknown): Promise<void>;
  saveSession(tabs: SessionTabs): Promise<void>;
  loadSession(): Promise<SessionTabs>;
  clearSession(): Promise<void>;

  openExternal(url: string): Promise<void>;
  editImageExternal(path: string): Promise<void>;
  revealInFileExplorer(path: string): Promise<void>;
  openDevtools(): Promise<void>;
  /**
   * Prints the page (the desktop app through the web view's own print operation, with its dialog)
   * and resolves once that operation has ended: printed, cancelled in the dialog, or failed.
   * With a paper size (points), the desktop's dialog starts on that paper, without margins.
   */
  printCurrentWebview(paper?: PaperSize): Promise<PrintOutcome>;
  readClipboardContent(): Promise<ClipboardContent>;
  setWindowCollapsed(collapsed: boolean): Promise<void>;
  listSystemFonts(): Promise<string[]>;
}

/** The commands of the port: every method but the event and window members. */
export type HostCommandName = Exclude<keyof HostPort, 'kind' | 'window' | 'listen'>;

export const SAVE_NEEDS_DESKTOP = 'Saving requires the desktop app.';
export const STREAM_TOKEN_MISSING = 'binary stream token missing';

/// The desktop host: each method calls its command through the bridge the host injects. It is
/// loaded with the first call (see current.ts), so pages without a host never load it.
import { FORMATS } from '../generated/formats';
import { createHostCommands } from '../generated/hostContract';
import { normalizeLastView, type DocumentRecord, type ViewMode } from '../model/document';
import { baseName, detectFormat, type DocFormat } from '../model/format';
import { withScheme } from '../model/text';
import { bytesToBase64 } from './base64';
import * as bridge from './bridge';
import { STREAM_TOKEN_MISSING, type ClipboardContent, type HostPort, type PrintOutcome, type WindowPort } from './port';

/** One typed function per command of the contract, each sent through the bridge. */
const commands = createHostCommands((name, args) => bridge.invoke(name, args));

/** For the commands whose failure the interface treats as a neutral answer. */
async function swallow<T>(call: Promise<T>, fallback: T): Promise<T> {
  try {
    return await call;
  } catch {
    return fallback;
  }
}

/** Binary documents come as a stream token, which the page reads through the stream scheme. */
const BINARY_FORMATS: ReadonlySet<DocFormat> = new Set(FORMATS.filter((f) => !f.textLike).map((f) => f.format));

/** A text shown in the editor longer than this many bytes may come as its first lines. */
const FIRST_PART_BYTES = 64 * 1024;

async function readDocument(path: string, options: { firstLines?: boolean } = {}): Promise<DocumentRecord> {
  const format = detectFormat(path);
  const result = await commands.readDocument(options.firstLines && format === 'txt' ? { path, firstPart: FIRST_PART_BYTES } : { path });
  let assetUrl: string | undefined;
  if (BINARY_FORMATS.has(format)) {
    if (!result.stream_token) throw new Error(STREAM_TOKEN_MISSING);
    assetUrl = `${bridge.streamUrl(result.stream_token)}?t=${Date.now()}`;
  }
  let viewMeta: unknown;
  if (typeof result.view_meta === 'string') {
    try {
      viewMeta = JSON.parse(result.view_meta);
    } catch {
      viewMeta = undefined;
    }
  }
  return {
    path: result.path,
    displayName: baseName(result.path),
    format,
    content: result.content ?? '',
    assetUrl,
    lastView: normalizeLastView(result.last_view),
    viewMeta,
    lossy: result.lossy ?? false,
    encoding: result.encoding ?? 'UTF-8',
    fingerprint: { mtimeMs: result.mtime_ms ?? 0, size: result.size ?? 0 },
    ...(result.rest_token ? { restToken: result.rest_token } : {}),
  };
}

type RelativeCommand = (args: Parameters<typeof commands.readRelativeAsset>[0]) => Promise<unknown>;

function relative(command: RelativeCommand) {
  return async (docPath: string, rel: string, rootPath: string | null = null): Promise<unknown> =>
    swallow(command({ docPath, rel, rootPath }), null);
}

async function withWindow<T>(act: (w: typeof bridge.hostWindow) => T | Promise<T>): Promise<T> {
  return act(bridge.hostWindow);
}

const desktopWindow: WindowPort = {
  show: () => withWindow((w) => w.show()),
  focus: () => withWindow((w) => w.focus()),
  minimize: () => withWindow((w) => w.minimize()),
  toggleMaximize: () => withWindow((w) => w.toggleMaximize()),
  isMaximized: () => withWindow((w) => w.isMaximized()),
  close: () => withWindow((w) => w.close()),
  destroy: () => withWindow((w) => w.destroy()),
  startDragging: () => withWindow((w) => w.startDragging()),
  onCloseRequested: (handler) => withWindow((w) => w.onCloseRequested(handler)),
};

export const desktopHost: HostPort = {
  kind: 'desktop',
  window: desktopWindow,
  listen: (event, callback) => bridge.listen(event, callback),

  openFileDialog: () => commands.openFileDialog(),
  saveFileDialog: (defaultName, format) => commands.saveFileDialog({ defaultName: defaultName ?? null, format: format ?? null }),
  initialOpenPath: () => commands.initialOpenPath(),
  takeStartupNotices: () => commands.takeStartupNotices(),
  readDocument,
  readDocumentRest: (token, offset) => commands.readDocumentRest({ token, offset }),
  fileFingerprint: (path) =>
    swallow(
      commands.fileFingerprint({ path }).then((r) => (r ? { mtimeMs: r.mtime_ms, size: r.size } : null)),
      null,
    ),
  writeDocument: (path, content, encoding) => commands.writeDocument({ path, content, encoding: encoding ?? null }),
  writeDocumentBase64: async (path, bytes) => {
    await commands.writeDocumentBase64({ path, contentBase64: bytesToBase64(bytes) });
  },
  readRelativeAsset: relative(commands.readRelativeAsset),
  readRelativeScript: relative(commands.readRelativeScript),
  grantRelativeFile: relative(commands.grantRelativeFile),
  grantKnownFileToken: (token) => commands.grantKnownFileToken({ token }),
  grantExistingFilePath: (path) => commands.grantExistingFilePath({ path }),
  revokePath: async (path) => {
    await swallow(commands.revokePath({ path }), null);
  },
  listSiblingImages: (path) =>
    swallow(
      commands.listSiblingImages({ path }).then((r) => r ?? []),
      [],
    ),
  watchFiles: async (paths) => {
    await commands.watchFiles({ paths });
  },

  listRecent: async () => {
    const rows = await commands.listRecent({ limit: 20 });
    return (rows ?? []).map((row) => ({ token: row.path, displayName: row.display_name, format: row.format }));
  },
  recordRecent: async (doc) => {
    await commands.recordRecent({ path: doc.path, displayName: baseName(doc.path), format: detectFormat(doc.path) });
  },
  togglePin: (doc) => commands.togglePin({ path: doc.path, displayName: doc.displayName, format: doc.format }),
  isPinnedPath: (path) => commands.isPinnedPath({ path }),
  saveViewState: async (path, lastView, viewMeta) => {
    // The controller always names a view; a null is passed on as it is, and the host refuses it.
    await commands.saveViewState({ path, lastView: lastView as ViewMode, viewMeta: viewMeta == null ? null : JSON.stringify(viewMeta) });
  },
  saveSession: async (tabs) => {
    await commands.saveSession({ tabs });
  },
  loadSession: async () => (await commands.loadSession()) ?? [],
  clearSession: async () => {
    await commands.clearSession();
  },

  openExternal: async (url) => {
    await commands.openExternal({ url: withScheme(url) });
  },
  editImageExternal: async (path) => {
    await commands.editImageExternal({ path });
  },
  revealInFileExplorer: async (path) => {
    await commands.revealInFileExplorer({ path });
  },
  openDevtools: async () => {
    await swallow(commands.openDevtools(), null);
  },
  printCurrentWebview: async (paper) => {
    // The command answers before the dialog opens; the operation's end comes as an event.
    let ended: (outcome: PrintOutcome) => void = () => {};
    const outcome = new Promise<PrintOutcome>((resolve) => (ended = resolve));
    const stop = await bridge.listen('print-finished', (payload) => ended(payload as PrintOutcome));
    try {
      const size = paper ? { pageWidth: Math.round(paper.widthPt), pageHeight: Math.round(paper.heightPt) } : { pageWidth: null, pageHeight: null };
      await commands.printCurrentWebview(size);
      return await outcome;
    } finally {
      stop();
    }
  },
  readClipboardContent: () => {
    const empty: ClipboardContent = { kind: 'empty' };
    return swallow(
      commands.readClipboardContent().then((r) => r ?? empty),
      empty,
    );
  },
  setWindowCollapsed: async (collapsed) => {
    await swallow(commands.setWindowCollapsed({ collapsed }), null);
  },
  listSystemFonts: () => commands.listSystemFonts(),
};

/// The desktop host: each method calls its command through the bridge the host injects.
import { normalizeLastView, type DocumentRecord } from '../model/document';
import { baseName, detectFormat, type DocFormat } from '../model/format';
import { withScheme } from '../model/text';
import { STREAM_TOKEN_MISSING, type ClipboardContent, type HostPort, type SessionTabs, type WindowPort } from './port';

import * as bridge from './bridge';

/** Performs one command call; resolves with its result or rejects with its error value. */
async function invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
  return (await bridge.invoke(name, args)) as T;
}

/** For the commands whose failure the interface treats as a neutral answer. */
async function swallow<T>(call: Promise<T>, fallback: T): Promise<T> {
  try {
    return await call;
  } catch {
    return fallback;
  }
}

interface ReadDocumentResult {
  path: string;
  content?: string;
  stream_token?: string | null;
  last_view?: string | null;
  view_meta?: string | null;
  lossy?: boolean;
  encoding?: string;
  mtime_ms?: number;
  size?: number;
}

const BINARY_FORMATS: ReadonlySet<DocFormat> = new Set(['pdf', 'docx', 'image']);

async function readDocument(path: string): Promise<DocumentRecord> {
  const format = detectFormat(path);
  const result = await invoke<ReadDocumentResult>('read_document', { path });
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
  };
}

/** Base64 of bytes, converted to text in 32 KiB slices to keep each conversion call small. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 32768) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 32768));
  }
  return btoa(binary);
}

function relative(name: string) {
  return async (docPath: string, rel: string, rootPath: string | null = null): Promise<unknown> =>
    swallow(invoke(name, { docPath, rel, rootPath }), null);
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

  openFileDialog: () => invoke<string | null>('open_file_dialog'),
  saveFileDialog: (defaultName, format) =>
    invoke<string | null>('save_file_dialog', { defaultName: defaultName ?? null, format: format ?? null }),
  initialOpenPath: () => invoke<string | null>('initial_open_path'),
  readDocument,
  fileFingerprint: (path) =>
    swallow(
      invoke<{ mtime_ms: number; size: number } | null>('file_fingerprint', { path }).then((r) =>
        r ? { mtimeMs: r.mtime_ms, size: r.size } : null,
      ),
      null,
    ),
  writeDocument: (path, content, encoding) => invoke<string>('write_document', { path, content, encoding: encoding ?? null }),
  writeDocumentBase64: async (path, bytes) => {
    await invoke('write_document_base64', { path, contentBase64: bytesToBase64(bytes) });
  },
  readRelativeAsset: relative('read_relative_asset'),
  readRelativeScript: relative('read_relative_script'),
  grantRelativeFile: relative('grant_relative_file'),
  grantKnownFileToken: (token) => invoke<string | null>('grant_known_file_token', { token }),
  grantExistingFilePath: (path) => invoke<string | null>('grant_existing_file_path', { path }),
  revokePath: async (path) => {
    await swallow(invoke('revoke_path', { path }), null);
  },
  listSiblingImages: (path) =>
    swallow(
      invoke<unknown[] | null>('list_sibling_images', { path }).then((r) => r ?? []),
      [],
    ),
  watchFiles: async (paths) => {
    await invoke('watch_files', { paths });
  },

  listRecent: async () => {
    const rows = await invoke<Array<{ path: string; display_name: string; format: string }> | null>('list_recent', { limit: 20 });
    return (rows ?? []).map((row) => ({ token: row.path, displayName: row.display_name, format: row.format }));
  },
  recordRecent: async (doc) => {
    await invoke('record_recent', { path: doc.path, displayName: baseName(doc.path), format: detectFormat(doc.path) });
  },
  togglePin: (doc) => invoke<boolean>('toggle_pin', { path: doc.path, displayName: doc.displayName, format: doc.format }),
  isPinnedPath: (path) => invoke<boolean>('is_pinned_path', { path }),
  saveViewState: async (path, lastView, viewMeta) => {
    await invoke('save_view_state', { path, lastView, viewMeta: viewMeta == null ? null : JSON.stringify(viewMeta) });
  },
  saveSession: async (tabs) => {
    await invoke('save_session', { tabs });
  },
  loadSession: async () => (await invoke<SessionTabs | null>('load_session')) ?? [],
  clearSession: async () => {
    await invoke('clear_session');
  },

  openExternal: async (url) => {
    await invoke('open_external', { url: withScheme(url) });
  },
  editImageExternal: async (path) => {
    await invoke('edit_image_external', { path });
  },
  revealInFileExplorer: async (path) => {
    await invoke('reveal_in_file_explorer', { path });
  },
  openDevtools: async () => {
    await swallow(invoke('open_devtools'), null);
  },
  readClipboardContent: () => {
    const empty: ClipboardContent = { kind: 'empty' };
    return swallow(
      invoke<ClipboardContent | null>('read_clipboard_content').then((r) => r ?? empty),
      empty,
    );
  },
  setWindowCollapsed: async (collapsed) => {
    await swallow(invoke('set_window_collapsed', { collapsed }), null);
  },
  listSystemFonts: () => invoke<string[]>('list_system_fonts'),
};

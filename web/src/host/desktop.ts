/// One asynchronous wrapper per native command. In host mode each calls the command; in QA mode
/// and in a plain browser each resolves to a fixed neutral value so the interface keeps working.
import type { DocumentRecord, Fingerprint, ViewMode } from '../model/document';
import { normalizeLastView } from '../model/document';
import { baseName, detectFormat, type DocFormat } from '../model/format';
import { isHost, isQaMode, qaDocKey } from './mode';
import { QA_FOLDER, QA_SAMPLES, qaRecord, qaSampleByPath } from './qaSamples';
import { withScheme } from '../model/text';

type HostClient = typeof import('./bridge');
let clientPromise: Promise<HostClient> | null = null;

/** Loads the command-bridge client once and keeps it. */
export function loadHostClient(): Promise<HostClient> {
  clientPromise ??= import('./bridge');
  return clientPromise;
}

/** Performs one command call; resolves with its result or rejects with its error value. */
export async function invokeCommand<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
  const client = await loadHostClient();
  return (await client.invoke(name, args)) as T;
}

async function swallow<T>(call: Promise<T>, fallback: T): Promise<T> {
  try {
    return await call;
  } catch {
    return fallback;
  }
}

export const SAVE_NEEDS_DESKTOP = 'Saving requires the desktop app.';
export const STREAM_TOKEN_MISSING = 'binary stream token missing';

export interface RecentEntry {
  token: string;
  displayName: string;
  format: string;
}

export type ClipboardContent =
  | { kind: 'files'; paths: string[] }
  | { kind: 'image'; path: string }
  | { kind: 'text'; text: string }
  | { kind: 'empty' };

export type SessionTabs = Array<[string, boolean]>;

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

function emptyRecord(path: string): DocumentRecord {
  return {
    path,
    displayName: baseName(path),
    format: detectFormat(path),
    content: '',
    lossy: false,
    encoding: 'UTF-8',
    fingerprint: { mtimeMs: 0, size: 0 },
  };
}

function qaSelectedPath(): string {
  return QA_SAMPLES[qaDocKey() ?? 'md'].path;
}

export async function openFileDialog(): Promise<string | null> {
  if (isHost()) return invokeCommand<string | null>('open_file_dialog');
  if (isQaMode()) return qaSelectedPath();
  console.warn('Paperlark: opening files needs the desktop app.');
  return null;
}

const BINARY_FORMATS: ReadonlySet<DocFormat> = new Set(['pdf', 'docx', 'image']);

export async function readDocument(path: string): Promise<DocumentRecord> {
  if (!isHost()) {
    if (isQaMode()) {
      const sample = qaSampleByPath(path);
      return sample ? qaRecord(sample) : emptyRecord(path);
    }
    return emptyRecord(path);
  }
  const format = detectFormat(path);
  const result = await invokeCommand<ReadDocumentResult>('read_document', { path });
  let assetUrl: string | undefined;
  if (BINARY_FORMATS.has(format)) {
    if (!result.stream_token) throw new Error(STREAM_TOKEN_MISSING);
    const client = await loadHostClient();
    assetUrl = `${client.streamUrl(result.stream_token)}?t=${Date.now()}`;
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

export async function fileFingerprint(path: string): Promise<Fingerprint | null> {
  if (!isHost()) return null;
  return swallow(
    invokeCommand<{ mtime_ms: number; size: number } | null>('file_fingerprint', { path }).then((r) =>
      r ? { mtimeMs: r.mtime_ms, size: r.size } : null,
    ),
    null,
  );
}

export async function initialOpenPath(): Promise<string | null> {
  if (isHost()) return invokeCommand<string | null>('initial_open_path');
  if (isQaMode()) {
    const key = qaDocKey();
    return key ? QA_SAMPLES[key].path : null;
  }
  return null;
}

function relative(name: string) {
  return async (docPath: string, rel: string, rootPath: string | null = null): Promise<unknown> => {
    if (!isHost()) return null;
    return swallow(invokeCommand(name, { docPath, rel, rootPath }), null);
  };
}
export const readRelativeAsset = relative('read_relative_asset');
export const readRelativeScript = relative('read_relative_script');
export const grantRelativeFile = relative('grant_relative_file');

export async function listSiblingImages(path: string): Promise<unknown[]> {
  if (!isHost()) return [];
  return swallow(
    invokeCommand<unknown[] | null>('list_sibling_images', { path }).then((r) => r ?? []),
    [],
  );
}

export async function watchFiles(paths: string[]): Promise<void> {
  if (!isHost()) return;
  await invokeCommand('watch_files', { paths });
}

export async function revokePath(path: string): Promise<void> {
  if (!isHost()) return;
  await swallow(invokeCommand('revoke_path', { path }), null);
}

export async function writeDocument(path: string, content: string, encoding?: string | null): Promise<string> {
  if (isHost()) return invokeCommand<string>('write_document', { path, content, encoding: encoding ?? null });
  if (isQaMode()) return encoding || 'UTF-8';
  throw new Error(SAVE_NEEDS_DESKTOP);
}

/** Base64 of bytes, converted to text in 32 KiB slices to keep each conversion call small. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 32768) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 32768));
  }
  return btoa(binary);
}

export async function writeDocumentBase64(path: string, bytes: Uint8Array): Promise<void> {
  if (isHost()) {
    await invokeCommand('write_document_base64', { path, contentBase64: bytesToBase64(bytes) });
    return;
  }
  if (isQaMode()) return;
  throw new Error(SAVE_NEEDS_DESKTOP);
}

export async function openExternal(url: string): Promise<void> {
  const target = withScheme(url);
  if (isHost()) {
    await invokeCommand('open_external', { url: target });
    return;
  }
  window.open(target, '_blank', 'noopener,noreferrer');
}

export async function editImageExternal(path: string): Promise<void> {
  if (isHost()) await invokeCommand('edit_image_external', { path });
}

export async function openDevtools(): Promise<void> {
  if (isHost()) await swallow(invokeCommand('open_devtools'), null);
}

export async function revealInFileExplorer(path: string): Promise<void> {
  if (isHost()) await invokeCommand('reveal_in_file_explorer', { path });
}

export async function readClipboardContent(): Promise<ClipboardContent> {
  const empty: ClipboardContent = { kind: 'empty' };
  if (!isHost()) return empty;
  return swallow(
    invokeCommand<ClipboardContent | null>('read_clipboard_content').then((r) => r ?? empty),
    empty,
  );
}

export async function setWindowCollapsed(collapsed: boolean): Promise<void> {
  if (isHost()) await swallow(invokeCommand('set_window_collapsed', { collapsed }), null);
}

export const QA_SYSTEM_FONTS = ['Inter', 'Source Serif 4', 'JetBrains Mono', 'Geist', 'Newsreader'];

export async function listSystemFonts(): Promise<string[]> {
  if (isHost()) return invokeCommand<string[]>('list_system_fonts');
  if (isQaMode()) return [...QA_SYSTEM_FONTS];
  return [];
}

export async function saveSession(tabs: SessionTabs): Promise<void> {
  if (isHost()) await invokeCommand('save_session', { tabs });
}

export async function loadSession(): Promise<SessionTabs> {
  if (isHost()) return (await invokeCommand<SessionTabs | null>('load_session')) ?? [];
  return [];
}

export async function clearSession(): Promise<void> {
  if (isHost()) await invokeCommand('clear_session');
}

export async function saveFileDialog(defaultName?: string | null, format?: string | null): Promise<string | null> {
  if (isHost()) return invokeCommand<string | null>('save_file_dialog', { defaultName: defaultName ?? null, format: format ?? null });
  if (isQaMode()) return QA_FOLDER + (defaultName || `untitled.${format || 'txt'}`);
  return null;
}

export async function grantKnownFileToken(token: string): Promise<string | null> {
  if (isHost()) return invokeCommand<string | null>('grant_known_file_token', { token });
  return isQaMode() ? token : null;
}

export async function grantExistingFilePath(path: string): Promise<string | null> {
  if (isHost()) return invokeCommand<string | null>('grant_existing_file_path', { path });
  return isQaMode() ? path : null;
}

export async function listRecent(): Promise<RecentEntry[]> {
  if (isHost()) {
    const rows = await invokeCommand<Array<{ path: string; display_name: string; format: string }> | null>(
      'list_recent',
      { limit: 20 },
    );
    return (rows ?? []).map((row) => ({ token: row.path, displayName: row.display_name, format: row.format }));
  }
  if (isQaMode()) {
    return (['md', 'html', 'txt'] as const).map((key) => {
      const path = QA_SAMPLES[key].path;
      return { token: path, displayName: baseName(path), format: detectFormat(path) };
    });
  }
  return [];
}

export interface PinTarget {
  path: string;
  displayName: string;
  format: string;
}

export async function togglePin(doc: PinTarget): Promise<boolean> {
  if (isHost()) {
    return invokeCommand<boolean>('toggle_pin', { path: doc.path, displayName: doc.displayName, format: doc.format });
  }
  return isQaMode();
}

export async function isPinnedPath(path: string): Promise<boolean> {
  if (isHost()) return invokeCommand<boolean>('is_pinned_path', { path });
  return false;
}

export async function recordRecent(doc: { path: string }): Promise<void> {
  if (!isHost()) return;
  await invokeCommand('record_recent', {
    path: doc.path,
    displayName: baseName(doc.path),
    format: detectFormat(doc.path),
  });
}

export async function saveViewState(path: string, lastView: ViewMode | null, viewMeta: unknown): Promise<void> {
  if (!isHost()) return;
  await invokeCommand('save_view_state', {
    path,
    lastView,
    viewMeta: viewMeta == null ? null : JSON.stringify(viewMeta),
  });
}

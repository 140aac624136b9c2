/// The host of a plain browser tab: no files and no window. Reads give empty records, questions
/// neutral answers, and saving says that it needs the desktop app.
import { baseName, detectFormat } from '../model/format';
import { withScheme } from '../model/text';
import { SAVE_NEEDS_DESKTOP, type HostPort, type WindowPort } from './port';

const nothing = async () => {};

export const NO_WINDOW: WindowPort = {
  show: nothing,
  focus: nothing,
  minimize: nothing,
  toggleMaximize: nothing,
  isMaximized: async () => false,
  close: nothing,
  destroy: nothing,
  startDragging: nothing,
  onCloseRequested: async () => () => {},
};

/** The record of a document that could not be read here: named and classified, but empty. */
export function emptyRecord(path: string) {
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

export const browserHost: HostPort = {
  kind: 'browser',
  window: NO_WINDOW,
  listen: async () => () => {},

  openFileDialog: async () => {
    console.warn('Paperlark: opening files needs the desktop app.');
    return null;
  },
  saveFileDialog: async () => null,
  initialOpenPath: async () => null,
  takeStartupNotices: async () => ({ database: null, unopened: [] }),
  readDocument: async (path) => emptyRecord(path),
  // No record here ever names a rest.
  readDocumentRest: async () => {
    throw new Error('the rest of this document is no longer available');
  },
  fileFingerprint: async () => null,
  writeDocument: async () => {
    throw new Error(SAVE_NEEDS_DESKTOP);
  },
  writeDocumentBase64: async () => {
    throw new Error(SAVE_NEEDS_DESKTOP);
  },
  readRelativeAsset: async () => null,
  readRelativeScript: async () => null,
  grantRelativeFile: async () => null,
  grantKnownFileToken: async () => null,
  grantExistingFilePath: async () => null,
  revokePath: nothing,
  listSiblingImages: async () => [],
  watchFiles: nothing,

  listRecent: async () => [],
  recordRecent: nothing,
  togglePin: async () => false,
  isPinnedPath: async () => false,
  saveViewState: nothing,
  saveSession: nothing,
  loadSession: async () => [],
  clearSession: nothing,

  openExternal: async (url) => {
    window.open(withScheme(url), '_blank', 'noopener,noreferrer');
  },
  editImageExternal: nothing,
  revealInFileExplorer: nothing,
  openDevtools: nothing,
  // The browser's print() returns once its dialog is closed, and does not say how.
  printCurrentWebview: async () => {
    window.print();
    return { outcome: 'printed', message: '' };
  },
  readClipboardContent: async () => ({ kind: 'empty' }),
  setWindowCollapsed: nothing,
  listSystemFonts: async () => [],
};

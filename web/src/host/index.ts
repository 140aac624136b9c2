/// The host as the rest of the interface imports it: the port of this page, one function per
/// command that calls it on the current host, host events and window operations. Only host/
/// itself reaches the bridge.
import { hostCommand } from './current';

export { currentHost } from './current';
export { isHost, isQaMode, qaDocKey, type QaDocKey } from './mode';
export * from './port';
export * from './events';
export * from './windowOps';
export { bytesToBase64 } from './base64';
export { takeEarlyPath } from './earlyPath';

export const openFileDialog = hostCommand('openFileDialog');
export const saveFileDialog = hostCommand('saveFileDialog');
export const initialOpenPath = hostCommand('initialOpenPath');
export const takeStartupNotices = hostCommand('takeStartupNotices');
export const readDocument = hostCommand('readDocument');
export const readDocumentRest = hostCommand('readDocumentRest');
export const fileFingerprint = hostCommand('fileFingerprint');
export const writeDocument = hostCommand('writeDocument');
export const writeDocumentBase64 = hostCommand('writeDocumentBase64');
export const readRelativeAsset = hostCommand('readRelativeAsset');
export const readRelativeScript = hostCommand('readRelativeScript');
export const grantRelativeFile = hostCommand('grantRelativeFile');
export const grantKnownFileToken = hostCommand('grantKnownFileToken');
export const grantExistingFilePath = hostCommand('grantExistingFilePath');
export const revokePath = hostCommand('revokePath');
export const listSiblingImages = hostCommand('listSiblingImages');
export const watchFiles = hostCommand('watchFiles');
export const listRecent = hostCommand('listRecent');
export const recordRecent = hostCommand('recordRecent');
export const togglePin = hostCommand('togglePin');
export const isPinnedPath = hostCommand('isPinnedPath');
export const saveViewState = hostCommand('saveViewState');
export const saveSession = hostCommand('saveSession');
export const loadSession = hostCommand('loadSession');
export const clearSession = hostCommand('clearSession');
export const openExternal = hostCommand('openExternal');
export const editImageExternal = hostCommand('editImageExternal');
export const revealInFileExplorer = hostCommand('revealInFileExplorer');
export const openDevtools = hostCommand('openDevtools');
export const printCurrentWebview = hostCommand('printCurrentWebview');
export const readClipboardContent = hostCommand('readClipboardContent');
export const setWindowCollapsed = hostCommand('setWindowCollapsed');
export const listSystemFonts = hostCommand('listSystemFonts');

/// The bridge client as the rest of the interface imports it: run mode, one wrapper per native
/// command, host and page events, window operations, and the helpers renderers share.
export * from './desktop';
export * from './events';
export * from './mode';
export * from './windowOps';
export type { DocumentRecord, Fingerprint, ViewMode } from '../model/document';
export { normalizeLastView } from '../model/document';
export { baseName, detectFormat, type DocFormat } from '../model/format';
export { errorText, withScheme } from '../model/text';
export { logEvent, logPerf } from '../model/diagnostics';

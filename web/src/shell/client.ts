/// The bridge client as the rest of the interface imports it: run mode, one wrapper per native
/// command, host and page events, window operations, and the helpers renderers share.
export * from './commands';
export * from './events';
export * from './mode';
export * from './windowOps';
export type { DocumentRecord, Fingerprint, ViewMode } from './document';
export { normalizeLastView } from './document';
export { baseName, detectFormat, type DocFormat } from './format';
export { errorText, withScheme } from './text';
export { logEvent, logPerf } from '../settings/diagnostics';

/// The record of one opened document as the bridge client produces it.
import type { DocFormat } from './format';

export type ViewMode = 'preview' | 'source' | 'interactive';

export interface Fingerprint {
  mtimeMs: number;
  size: number;
}

export interface DocumentRecord {
  path: string;
  displayName: string;
  format: DocFormat;
  content: string;
  assetUrl?: string;
  lastView?: ViewMode;
  viewMeta?: unknown;
  lossy: boolean;
  encoding: string;
  fingerprint: Fingerprint;
  /**
   * Present while `content` holds only the first lines of a large text: the host keeps the rest
   * under this token (see `readDocumentRest`). Such a record is shown read-only and never saved.
   */
  restToken?: string;
}

/** Stored last views from older builds map onto today's three views; anything else is dropped. */
export function normalizeLastView(value: unknown): ViewMode | undefined {
  switch (value) {
    case 'preview':
    case 'source':
    case 'interactive':
      return value;
    case 'split':
      return 'source';
    case 'edit':
      return 'preview';
    default:
      return undefined;
  }
}

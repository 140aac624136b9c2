/// The controller's state and the records it keeps.
import type { RecentEntry } from '../../host';
import type { DocumentRecord, ViewMode } from '../document';
import type { DocFormat } from '../format';

export interface DocRecord extends DocumentRecord {
  tabKey: string;
  web?: { kind: 'url'; url: string };
}

export interface ClosedEntry {
  path: string;
  url?: string;
  /** Unsaved text the tab held when it closed, so reopening brings the edits back. */
  text?: string;
  format?: DocFormat;
}

export interface ControllerState {
  docs: readonly DocRecord[];
  activePath: string | null;
  views: Readonly<Record<string, ViewMode>>;
  error: string | null;
  conflictPath: string | null;
  saveAskPath: string | null;
  quitAsk: boolean;
  /** Recent entries from the host, newest first. */
  recents: readonly RecentEntry[];
  /** Open paths known to be pinned, refreshed after every open and every toggle. */
  pinnedPaths: ReadonlySet<string>;
  /** Bumped when a Word or image dirty mark changes. */
  marks: number;
  closedCount: number;
  restored: boolean;
  /** The start-up paths the host handed out; null until they were asked for. */
  initialPaths: readonly string[] | null;
}

export const INITIAL_STATE: ControllerState = {
  docs: [],
  activePath: null,
  views: {},
  error: null,
  conflictPath: null,
  saveAskPath: null,
  quitAsk: false,
  recents: [],
  pinnedPaths: new Set(),
  marks: 0,
  closedCount: 0,
  restored: false,
  initialPaths: null,
};

/// Unsaved text kept in local storage: the text of untitled drafts, and the edits of an open
/// text file together with the content they were made on (restored only onto that content).
import { isUntitledPath, untitledNumber } from '../rules';
import type { EditStore } from './editStore';
import type { QuietStorage } from './storage';

export const DRAFT_PREFIX = 'pk.draft.';
export const FILE_DRAFT_PREFIX = 'pk.filedraft.';

export class Drafts {
  constructor(private readonly storage: QuietStorage) {}

  /** Records an edit: a draft's text, or a file's edits on their base (dropped when equal). */
  record(path: string, base: string, text: string): void {
    if (isUntitledPath(path)) {
      if (text === base) this.storage.remove(DRAFT_PREFIX + path);
      else this.storage.set(DRAFT_PREFIX + path, text);
    } else if (text === base) {
      this.storage.remove(FILE_DRAFT_PREFIX + path);
    } else {
      this.storage.set(FILE_DRAFT_PREFIX + path, JSON.stringify({ base, text }));
    }
  }

  /** Keeps the text of a new draft that starts with some. */
  keepNew(path: string, text: string): void {
    if (text !== '') this.storage.set(DRAFT_PREFIX + path, text);
  }

  draftText(path: string): string {
    return this.storage.get(DRAFT_PREFIX + path) ?? '';
  }

  forget(path: string): void {
    this.storage.remove((isUntitledPath(path) ? DRAFT_PREFIX : FILE_DRAFT_PREFIX) + path);
  }

  /** Puts a file's stored edits into its edit buffer when they were made on `content`. */
  restoreFileEdits(path: string, content: string, edits: EditStore): void {
    const key = FILE_DRAFT_PREFIX + path;
    const raw = this.storage.get(key);
    if (raw === null) return;
    let draft: { base?: unknown; text?: unknown } | null = null;
    try {
      draft = JSON.parse(raw) as { base?: unknown; text?: unknown };
    } catch {
      draft = null;
    }
    if (draft && draft.base === content && typeof draft.text === 'string' && draft.text !== content) {
      edits.set(path, draft.text);
    } else {
      this.storage.remove(key);
    }
  }

  /** Drops draft entries of older builds that were keyed by a file path. */
  dropStale(): void {
    this.storage.removeWhere((key) => key.startsWith(DRAFT_PREFIX) && !key.startsWith(`${DRAFT_PREFIX}untitled:`));
  }

  /** Only draft paths are taken from a stored list. */
  static draftPaths(value: unknown): string[] {
    if (!Array.isArray(value)) return [];
    return [...new Set(value.filter((p): p is string => typeof p === 'string' && untitledNumber(p) !== null))];
  }
}

/// The contract between the find bar and the views that can be searched.

export interface FindOptions {
  matchCase?: boolean;
  wholeWord?: boolean;
}

/** `activeIndex` is 0-based, -1 when nothing matched. */
export interface FindResult {
  count: number;
  activeIndex: number;
}

export const EMPTY_RESULT: FindResult = { count: 0, activeIndex: -1 };

export type ProviderKind = 'source' | 'markdown-preview' | 'html-preview' | 'pdf' | 'docx';

/** What a view registers for its tab; the bar drives it. */
export interface SearchProvider {
  kind: ProviderKind;
  canReplace: boolean;
  supportsMatchCase: boolean;
  supportsWholeWord: boolean;
  /** Marks every match and makes the first active. */
  find(query: string, options: FindOptions): FindResult | Promise<FindResult>;
  next(): FindResult | Promise<FindResult>;
  prev(): FindResult | Promise<FindResult>;
  replace?(replacement: string): FindResult | Promise<FindResult>;
  replaceAll?(replacement: string): FindResult | Promise<FindResult>;
  /** Makes the match with this index active directly. */
  seek?(index: number): void | Promise<void>;
  /** Removes every mark. */
  close(): void;
}

/** A match: character offsets into a text, end exclusive. */
export interface Match {
  start: number;
  end: number;
}

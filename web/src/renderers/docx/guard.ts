/// The blank-page guard: text the document has but the pages do not show is offered read-only.

const CJK = /[\u3400-\u9FFF\uF900-\uFAFF]/;

export type GuardVerdict = 'fallback' | 'stop' | 'wait';

/** One check: the document's text, how many pages exist, and whether any shows text. */
export function guardCheck(text: string, pageCount: number, pagesShowText: boolean): GuardVerdict {
  if (!text.trim()) return 'stop';
  if (CJK.test(text)) return 'fallback';
  if (pageCount > 0 && !pagesShowText) return 'fallback';
  if (pageCount > 0) return 'stop';
  return 'wait';
}

export const GUARD_FIRST_MS = 1200;
export const GUARD_EVERY_MS = 500;
export const GUARD_CHECKS = 6;

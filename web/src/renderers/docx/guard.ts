/// The blank-page guard: text the document has but the pages do not show is offered read-only.

const CJK = /[\u3400-\u9FFF\uF900-\uFAFF]/g;

export type GuardVerdict = 'fallback' | 'stop' | 'wait';

/** The ideographs of a text, in order. */
function ideographs(text: string): string {
  return (text.match(CJK) ?? []).join('');
}

/**
 * One check: the document's text, how many pages exist, and the text the pages show. A text with
 * ideographs falls back unless the pages carry every one of them: a page renderer that drops
 * those scripts leaves the rest of the page looking whole.
 */
export function guardCheck(text: string, pageCount: number, shownText: string): GuardVerdict {
  if (!text.trim()) return 'stop';
  const wanted = ideographs(text);
  if (wanted && (pageCount === 0 || ideographs(shownText) !== wanted)) return 'fallback';
  if (pageCount > 0 && !shownText.trim()) return 'fallback';
  if (pageCount > 0) return 'stop';
  return 'wait';
}

export const GUARD_FIRST_MS = 1200;
export const GUARD_EVERY_MS = 500;
export const GUARD_CHECKS = 6;

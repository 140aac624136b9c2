/// Find marks in the text layers: each span's text with the matches inside it wrapped in <mark>.
/// A match that runs across two spans is not marked (the page's text still counts it).
import { findMatches } from '../../find/match';
import type { FindOptions } from '../../find/types';

export const MARK_CLASS = 'pk-pdf-mark';
export const ACTIVE_CLASS = 'is-active';

export interface MarkQuery {
  query: string;
  options: FindOptions;
}

const original = new WeakMap<HTMLElement, string>();

function spansOf(layer: Element): HTMLElement[] {
  return Array.from(layer.querySelectorAll<HTMLElement>('span')).filter((span) => (!span.classList.contains('markedContent') && span.childElementCount === 0) || original.has(span));
}

/** Rewrites every span of one text layer for the query (or back to plain text without one). */
export function markLayer(layer: Element, mark: MarkQuery | null): void {
  for (const span of spansOf(layer)) {
    const text = original.get(span) ?? span.textContent ?? '';
    const matches = mark && mark.query ? findMatches(text, mark.query, mark.options) : [];
    if (matches.length === 0) {
      if (original.has(span)) {
        span.textContent = text;
        original.delete(span);
      }
      continue;
    }
    original.set(span, text);
    const doc = span.ownerDocument;
    const pieces = doc.createDocumentFragment();
    let at = 0;
    for (const m of matches) {
      if (m.start > at) pieces.append(doc.createTextNode(text.slice(at, m.start)));
      const el = doc.createElement('mark');
      el.className = MARK_CLASS;
      el.textContent = text.slice(m.start, m.end);
      pieces.append(el);
      at = m.end;
    }
    if (at < text.length) pieces.append(doc.createTextNode(text.slice(at)));
    span.replaceChildren(pieces);
  }
}

/** The marks of one page's text layer, in reading order. */
export function marksOf(pageElement: Element): HTMLElement[] {
  return Array.from(pageElement.querySelectorAll<HTMLElement>(`.textLayer mark.${MARK_CLASS}`));
}

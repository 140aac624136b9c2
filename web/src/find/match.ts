/// Text matching and highlight painting shared by the find providers.
import type { FindOptions, Match } from './types';

const WORD_CHAR = /[\p{L}\p{N}_]/u;

/**
 * The lower-cased text, and where the text's length changed under lower-casing (a few letters such
 * as the dotted capital I become two characters) the original offsets of each folded offset.
 */
function fold(text: string): { folded: string; starts: number[] | null; ends: number[] | null } {
  const folded = text.toLocaleLowerCase();
  if (folded.length === text.length) return { folded, starts: null, ends: null };
  const starts: number[] = [];
  const ends: number[] = [];
  let out = '';
  for (let i = 0; i < text.length; ) {
    const cp = text.codePointAt(i)!;
    const width = cp > 0xffff ? 2 : 1;
    const piece = text.slice(i, i + width).toLocaleLowerCase();
    for (let j = 0; j < piece.length; j++) {
      // A match starting inside an expanded letter starts at that letter; one ending inside it ends after it.
      starts.push(i);
      ends.push(j === 0 ? i : i + width);
    }
    out += piece;
    i += width;
  }
  starts.push(text.length);
  ends.push(text.length);
  return { folded: out, starts, ends };
}

/** Every match of `query` in `text`, left to right, never overlapping. */
export function findMatches(text: string, query: string, options: FindOptions = {}): Match[] {
  if (!query) return [];
  const { folded: hay, starts, ends } = options.matchCase ? { folded: text, starts: null, ends: null } : fold(text);
  const needle = options.matchCase ? query : query.toLocaleLowerCase();
  const out: Match[] = [];
  let from = 0;
  for (;;) {
    const p = hay.indexOf(needle, from);
    if (p < 0) break;
    from = p + needle.length;
    const start = starts ? starts[p] : p;
    const end = ends ? ends[from] : from;
    if (options.wholeWord && (WORD_CHAR.test(charBefore(text, start)) || WORD_CHAR.test(charAt(text, end)))) continue;
    out.push({ start, end });
  }
  return out;
}

/** The whole character (code point) before / at an offset, so letters outside the BMP count. */
function charBefore(text: string, offset: number): string {
  if (offset <= 0) return '';
  const low = text.charCodeAt(offset - 1);
  if (low >= 0xdc00 && low <= 0xdfff && offset >= 2) return text.slice(offset - 2, offset);
  return text.charAt(offset - 1);
}

function charAt(text: string, offset: number): string {
  const cp = text.codePointAt(offset);
  return cp === undefined ? '' : String.fromCodePoint(cp);
}

export interface TextEntry {
  node: Text;
  start: number;
  end: number;
}

/**
 * The visible text nodes under `root` with running offsets. Where a block (anything not laid out
 * inline) begins or ends between two text nodes, the offsets leave a gap of one character, so that
 * the text of `entriesText` has a line break there: a word at the end of one paragraph does not
 * run into the next one's first word, and no match spans two blocks.
 */
export function collectTextNodes(root: Element, win: Window = window): TextEntry[] {
  const out: TextEntry[] = [];
  let offset = 0;
  let pendingBreak = false;
  const walk = (node: Node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      const length = (node as Text).data.length;
      if (length > 0) {
        if (pendingBreak && out.length > 0) offset += 1;
        pendingBreak = false;
        out.push({ node: node as Text, start: offset, end: offset + length });
        offset += length;
      }
      return;
    }
    if (node.nodeType !== Node.ELEMENT_NODE) return;
    const element = node as Element;
    if (/^(?:SCRIPT|STYLE|NOSCRIPT)$/i.test(element.tagName)) return;
    const style = win.getComputedStyle(element);
    if (style.display === 'none' || style.visibility === 'hidden') return;
    const block = !style.display.startsWith('inline') && style.display !== 'contents';
    if (block || element.tagName === 'BR') pendingBreak = true;
    for (let child = node.firstChild; child; child = child.nextSibling) walk(child);
    if (block) pendingBreak = true;
  };
  walk(root);
  return out;
}

/** The text the entries stand for, with a line break in each gap between blocks. */
export function entriesText(entries: TextEntry[]): string {
  let text = '';
  let at = 0;
  for (const entry of entries) {
    if (entry.start > at) text += '\n'.repeat(entry.start - at);
    text += entry.node.data;
    at = entry.end;
  }
  return text;
}

export function offsetToNode(entries: TextEntry[], offset: number): { node: Text; offset: number } {
  if (entries.length === 0) throw new Error('No text nodes found to map offset');
  // Entries are in offset order: the first with end >= offset is found by halving.
  let lo = 0;
  let hi = entries.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (entries[mid].end < offset) lo = mid + 1;
    else hi = mid;
  }
  const entry = entries[lo];
  if (entry && entry.start <= offset) return { node: entry.node, offset: offset - entry.start };
  if (entry) return { node: entry.node, offset: 0 };
  const last = entries[entries.length - 1];
  return { node: last.node, offset: last.node.data.length };
}

const STYLE_ID = 'paperlark-search-highlight-styles';

interface HighlightRegistry {
  set(name: string, value: unknown): void;
  delete(name: string): void;
}

function registry(win: Window): { reg: HighlightRegistry; Highlight: new (...ranges: Range[]) => unknown } | null {
  const css = (win as unknown as { CSS?: { highlights?: HighlightRegistry } }).CSS;
  const Highlight = (win as unknown as { Highlight?: new (...ranges: Range[]) => unknown }).Highlight;
  if (!css?.highlights || !Highlight) return null;
  return { reg: css.highlights, Highlight };
}

export function clearHighlights(win: Window = window): void {
  const r = registry(win);
  r?.reg.delete('search-match');
  r?.reg.delete('search-match-active');
}

export function setHighlights(ranges: Range[], activeIndex: number, win: Window = window): void {
  const r = registry(win);
  if (!r) return;
  const doc = win.document;
  if (!doc.getElementById(STYLE_ID)) {
    const style = doc.createElement('style');
    style.id = STYLE_ID;
    style.textContent =
      '::highlight(search-match) { background: color-mix(in srgb, var(--copper, #0066f1) 40%, transparent); color: inherit; }\n' +
      '::highlight(search-match-active) { background: var(--copper, #0066f1); color: var(--paper, #faf8f4); }';
    doc.head.appendChild(style);
  }
  clearHighlights(win);
  r.reg.set('search-match', new r.Highlight(...ranges.filter((_, i) => i !== activeIndex)));
  if (ranges[activeIndex]) r.reg.set('search-match-active', new r.Highlight(ranges[activeIndex]));
}

export const SPAN_CLASS = 'pk-find-span';
export const ACTIVE_SPAN_CLASS = 'pk-find-span-active';

/** Removes the spans of an earlier `wrapMatches`, merging the text they split. */
export function unwrapMatches(root: Element): void {
  const parents = new Set<Node>();
  for (const span of Array.from(root.querySelectorAll(`.${SPAN_CLASS}`))) {
    const parent = span.parentNode;
    if (!parent) continue;
    while (span.firstChild) parent.insertBefore(span.firstChild, span);
    parent.removeChild(span);
    parents.add(parent);
  }
  for (const parent of parents) parent.normalize();
}

/**
 * Marks matches by wrapping their text in spans, for content whose ranges cannot be registered as
 * highlights. Works from the last match back so earlier offsets stay valid; the active match's
 * first span is scrolled to the middle.
 */
export function wrapMatches(root: Element, matches: Match[], activeIndex: number, win: Window = window): void {
  unwrapMatches(root);
  if (matches.length === 0) return;
  const entries = collectTextNodes(root, win);
  const doc = root.ownerDocument;
  let activeFirst: Element | null = null;
  for (let m = matches.length - 1; m >= 0; m--) {
    const { start, end } = matches[m];
    const pieces = entries.filter((e) => e.start < end && e.end > start);
    for (let p = pieces.length - 1; p >= 0; p--) {
      const entry = pieces[p];
      // Entries keep their node; a later (already wrapped) piece of the same node split it off at its
      // end, so the node still starts at the entry's start.
      const from = Math.max(start, entry.start) - entry.start;
      const to = Math.min(end, entry.end) - entry.start;
      let node = entry.node;
      if (to < node.data.length) node.splitText(to);
      if (from > 0) node = node.splitText(from);
      const span = doc.createElement('span');
      span.className = m === activeIndex ? `${SPAN_CLASS} ${ACTIVE_SPAN_CLASS}` : SPAN_CLASS;
      node.parentNode!.insertBefore(span, node);
      span.appendChild(node);
      if (m === activeIndex) activeFirst = span;
    }
  }
  (activeFirst as Element | null)?.scrollIntoView?.({ block: 'center' });
}

/// Text matching and highlight painting for the reading view's find provider. These follow the
/// shared find contract; when the find module lands they can be imported from there instead.

export interface FindOptions {
  matchCase?: boolean;
  wholeWord?: boolean;
}
export interface FindResult {
  count: number;
  activeIndex: number;
}
export interface SearchProvider {
  kind: string;
  canReplace: boolean;
  supportsMatchCase: boolean;
  supportsWholeWord: boolean;
  find(query: string, options: FindOptions): FindResult | Promise<FindResult>;
  next(): FindResult;
  prev(): FindResult;
  close(): void;
}
export interface Match {
  start: number;
  end: number;
}

const WORD_CHAR = /[\p{L}\p{N}_]/u;

export function findMatches(text: string, query: string, options: FindOptions = {}): Match[] {
  if (!query) return [];
  const hay = options.matchCase ? text : text.toLocaleLowerCase();
  const needle = options.matchCase ? query : query.toLocaleLowerCase();
  const out: Match[] = [];
  let from = 0;
  for (;;) {
    const p = hay.indexOf(needle, from);
    if (p < 0) break;
    const end = p + needle.length;
    from = end;
    if (options.wholeWord && (WORD_CHAR.test(text.charAt(p - 1)) || WORD_CHAR.test(text.charAt(end)))) continue;
    out.push({ start: p, end });
  }
  return out;
}

export interface TextEntry {
  node: Text;
  start: number;
  end: number;
}

export function collectTextNodes(root: Element, win: Window = window): TextEntry[] {
  const out: TextEntry[] = [];
  let offset = 0;
  const walk = (node: Node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      const length = (node as Text).data.length;
      if (length > 0) {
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
    for (let child = node.firstChild; child; child = child.nextSibling) walk(child);
  };
  walk(root);
  return out;
}

export function offsetToNode(entries: TextEntry[], offset: number): { node: Text; offset: number } {
  if (entries.length === 0) throw new Error('No text nodes found to map offset');
  for (const entry of entries) {
    if (entry.start <= offset && offset <= entry.end) return { node: entry.node, offset: offset - entry.start };
  }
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

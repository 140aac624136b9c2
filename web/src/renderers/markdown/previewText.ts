/// The reading view's visible text for find, kept per top-level part of the article (the runs of
/// blocks, the notes) and walked again only where the page changed since the last search.
///
/// The text is the one `collectTextNodes` gives for the article, with one addition: parts built only
/// as they come near the visible area (the groups of a table of contents) stand in the text with the
/// text they will show, through a placeholder, so that a search counts them without building them.
/// Such text has no node yet; `reveal` builds it when a match there is to be shown.
export interface PreviewEntry {
  /** The text node, or null for text a placeholder stands for. */
  node: Text | null;
  start: number;
  end: number;
  data: string;
  /** Builds what a placeholder stands for (for text without a node). */
  reveal?: () => void;
}

interface Placeholder {
  texts: () => readonly string[];
  reveal: () => void;
}

const placeholders = new WeakMap<Element, Placeholder>();

/** Registers `element` as standing for blocks of `texts` (one block each) until `reveal` builds them. */
export function registerPlaceholder(element: Element, texts: () => readonly string[], reveal: () => void): () => void {
  const entry = { texts, reveal };
  placeholders.set(element, entry);
  return () => {
    if (placeholders.get(element) === entry) placeholders.delete(element);
  };
}

interface Part {
  entries: PreviewEntry[];
  /** The part's own text, offsets from its first entry. */
  text: string;
  block: boolean;
}

const SKIPPED = /^(?:SCRIPT|STYLE|NOSCRIPT)$/i;

/**
 * How elements are laid out, looked up once per kind of element: an element's computed display and
 * visibility follow from its own tag, classes, `hidden` flag and inline display or visibility, and
 * those of its ancestors (the rules of this view and of what it embeds do not depend on siblings or
 * on other inline styles), so elements alike all the way up share one look-up. Asking for the
 * computed style of every element of a long article costs seconds; there are a few hundred kinds.
 */
const DISPLAY_STYLE = /display|visibility/i;

class Looks {
  private readonly ids = new Map<string, number>();
  private readonly looks: Array<{ shown: boolean; block: boolean }> = [{ shown: true, block: true }];

  constructor(private readonly win: Window) {}

  /** The kind of `element` under a parent of kind `parent` (0 for the top). */
  kind(element: Element, parent: number): number {
    const style = element.getAttribute('style');
    const own = style && DISPLAY_STYLE.test(style) ? style : '';
    const key = `${parent}\u0001${element.tagName}\u0001${element.getAttribute('class') ?? ''}\u0001${own}\u0001${element.hasAttribute('hidden') ? 1 : 0}`;
    let id = this.ids.get(key);
    if (id === undefined) {
      const computed = this.win.getComputedStyle(element);
      id = this.looks.length;
      this.looks.push({
        shown: computed.display !== 'none' && computed.visibility !== 'hidden',
        block: !computed.display.startsWith('inline') && computed.display !== 'contents',
      });
      this.ids.set(key, id);
    }
    return id;
  }

  of(kind: number): { shown: boolean; block: boolean } {
    return this.looks[kind];
  }
}

function walkPart(root: Element, looks: Looks): Part {
  const entries: PreviewEntry[] = [];
  const pieces: string[] = [];
  let offset = 0;
  let pendingBreak = false;
  const push = (node: Text | null, data: string, reveal?: () => void) => {
    if (pendingBreak && entries.length > 0) {
      offset += 1;
      pieces.push('\n');
    }
    pendingBreak = false;
    const entry: PreviewEntry = { node, start: offset, end: offset + data.length, data };
    if (reveal) entry.reveal = reveal;
    entries.push(entry);
    offset += data.length;
    pieces.push(data);
  };
  let rootBlock = true;
  const walk = (node: Node, parent: number) => {
    if (node.nodeType === Node.TEXT_NODE) {
      const data = (node as Text).data;
      if (data.length > 0) push(node as Text, data);
      return;
    }
    if (node.nodeType !== Node.ELEMENT_NODE) return;
    const element = node as Element;
    if (SKIPPED.test(element.tagName)) return;
    const kind = looks.kind(element, parent);
    const { shown, block } = looks.of(kind);
    if (!shown) return;
    if (parent === 0) rootBlock = block;
    if (block || element.tagName === 'BR') pendingBreak = true;
    const stand = placeholders.get(element);
    if (stand) {
      // Each text stands for a block of its own (an entry of a list).
      for (const data of stand.texts()) {
        pendingBreak = true;
        if (data.length > 0) push(null, data, stand.reveal);
      }
      pendingBreak = true;
    } else {
      for (let child = node.firstChild; child; child = child.nextSibling) walk(child, kind);
    }
    if (block) pendingBreak = true;
  };
  walk(root, 0);
  return { entries, text: pieces.join(''), block: rootBlock };
}

/** The text of one article, walked part by part and kept until the part changes. */
export class PreviewText {
  private parts = new WeakMap<Node, Part>();
  private readonly observer: MutationObserver;

  /** `onChange` runs (after the page changed) when the article's content changed. */
  constructor(
    private readonly root: Element,
    onChange?: () => void,
    private readonly win: Window = window,
  ) {
    this.observer = new MutationObserver((records) => {
      this.forget(records);
      onChange?.();
    });
    this.observer.observe(root, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['style', 'class', 'hidden'] });
  }

  disconnect(): void {
    this.observer.disconnect();
  }

  private forget(records: MutationRecord[]): void {
    for (const record of records) {
      if (record.target === this.root) {
        for (const removed of record.removedNodes) this.parts.delete(removed);
        continue;
      }
      let node: Node | null = record.target;
      while (node && node.parentNode !== this.root) node = node.parentNode;
      if (node) this.parts.delete(node);
    }
  }

  /**
   * The article's text as `collectTextNodes` and `entriesText` give it, and a way to find the entry
   * holding an offset (as `offsetToNode` finds it).
   */
  collect(): PreviewSnapshot {
    this.forget(this.observer.takeRecords());
    // Style sheets may have come since the last search (math loads its own).
    const looks = new Looks(this.win);
    const placed: Array<{ offset: number; part: Part }> = [];
    const pieces: string[] = [];
    let offset = 0;
    let lastBlock = true;
    for (let child = this.root.firstChild; child; child = child.nextSibling) {
      let part = this.parts.get(child);
      if (!part) {
        if (child.nodeType === Node.TEXT_NODE) {
          const data = (child as Text).data;
          part = { entries: data ? [{ node: child as Text, start: 0, end: data.length, data }] : [], text: data, block: false };
        } else if (child.nodeType === Node.ELEMENT_NODE) {
          part = walkPart(child as Element, looks);
        } else {
          continue;
        }
        this.parts.set(child, part);
      }
      if (part.entries.length === 0) continue;
      if (placed.length > 0 && (lastBlock || part.block)) {
        offset += 1;
        pieces.push('\n');
      }
      placed.push({ offset, part });
      offset += part.text.length;
      pieces.push(part.text);
      lastBlock = part.block;
    }
    return new PreviewSnapshot(pieces.join(''), placed);
  }
}

/** The article's text at one moment. */
export class PreviewSnapshot {
  constructor(
    readonly text: string,
    private readonly placed: ReadonlyArray<{ offset: number; part: Part }>,
  ) {}

  get empty(): boolean {
    return this.placed.length === 0;
  }

  /**
   * The entry holding `offset` and the offset in it: the first entry that ends at or after it, at
   * its start when the offset falls in a gap before it.
   */
  at(offset: number): { entry: PreviewEntry; offset: number } | null {
    const placed = this.placed;
    if (placed.length === 0) return null;
    // The first part whose text ends at or after the offset.
    let lo = 0;
    let hi = placed.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (placed[mid].offset + placed[mid].part.text.length < offset) lo = mid + 1;
      else hi = mid;
    }
    if (lo === placed.length) {
      const last = placed[placed.length - 1].part.entries;
      const entry = last[last.length - 1];
      return { entry, offset: entry.data.length };
    }
    const { offset: base, part } = placed[lo];
    const local = offset - base;
    const entries = part.entries;
    let a = 0;
    let b = entries.length;
    while (a < b) {
      const mid = (a + b) >> 1;
      if (entries[mid].end < local) a = mid + 1;
      else b = mid;
    }
    const entry = entries[a];
    return { entry, offset: entry.start <= local ? local - entry.start : 0 };
  }
}

/// The viewer's find provider: each page's text is extracted once per document (the text items
/// joined with single spaces) and searched with the shared matching; matches are marked in the
/// text layers that exist and in each new one as it renders.
import { findMatches } from '../../find/match';
import { EMPTY_RESULT, type FindOptions, type FindResult, type SearchProvider } from '../../find/types';
import { ACTIVE_CLASS, markLayer, marksOf, type MarkQuery } from './marks';
import type { PDFDocumentProxy, PDFPageProxy } from './pdfjs';

export interface PdfMatch {
  page: number;
  occurrence: number;
}

export interface FindView {
  doc(): PDFDocumentProxy | null;
  /** The scrolling page area. */
  area(): HTMLElement | null;
  /** The placeholder of a page, if it exists. */
  pageElement(page: number): HTMLElement | null;
  goToPage(page: number): void;
}

/** A page's searchable text: the `str` of its text items joined with single spaces. */
export function pageText(items: readonly unknown[]): string {
  return items.map((item) => (item && typeof item === 'object' && 'str' in item ? String((item as { str: unknown }).str) : '')).join(' ');
}

/**
 * A page's text items, read from its text stream with a reader: the library's own collecting of
 * the stream iterates it asynchronously, which web views without async iteration of streams (the
 * desktop one among them) refuse, leaving every page without text.
 */
export async function pageItems(page: PDFPageProxy): Promise<unknown[]> {
  const reader = page.streamTextContent().getReader();
  const items: unknown[] = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return items;
    for (const item of (value as { items?: unknown[] }).items ?? []) items.push(item);
  }
}

export class PdfFind {
  private texts = new Map<number, string>();
  private textsOf: PDFDocumentProxy | null = null;
  private matches: PdfMatch[] = [];
  private active = -1;
  private mark: MarkQuery | null = null;
  private generation = 0;
  private retry = 0;
  private activeMark: HTMLElement | null = null;

  constructor(private view: FindView) {}

  readonly provider: SearchProvider = {
    kind: 'pdf',
    canReplace: false,
    supportsMatchCase: true,
    supportsWholeWord: true,
    find: (query, options) => this.find(query, options),
    next: () => this.step(1),
    prev: () => this.step(-1),
    seek: (index) => {
      if (index >= 0 && index < this.matches.length) {
        this.active = index;
        this.showActive();
      }
    },
    close: () => this.reset(),
  };

  /** What a newly rendered text layer is marked with. */
  markNewLayer(page: number, layer: HTMLElement): void {
    if (!this.mark) return;
    markLayer(layer, this.mark);
    if (this.matches[this.active]?.page === page) this.showActive(false);
  }

  /** Forgets everything (a new document, or the bar closing). */
  reset(): void {
    this.generation++;
    cancelAnimationFrame(this.retry);
    this.texts.clear();
    this.textsOf = null;
    this.matches = [];
    this.active = -1;
    this.activeMark = null;
    if (this.mark) {
      this.mark = null;
      this.remarkAll();
    }
  }

  private result(): FindResult {
    return this.matches.length ? { count: this.matches.length, activeIndex: this.active } : EMPTY_RESULT;
  }

  private async find(raw: string, options: FindOptions): Promise<FindResult> {
    const query = raw.trim();
    const generation = ++this.generation;
    const doc = this.view.doc();
    if (!query || !doc) {
      this.matches = [];
      this.active = -1;
      this.mark = null;
      this.remarkAll();
      return EMPTY_RESULT;
    }
    if (this.textsOf !== doc) {
      this.texts.clear();
      this.textsOf = doc;
    }
    const found: PdfMatch[] = [];
    for (let page = 1; page <= doc.numPages; page++) {
      let text = this.texts.get(page);
      if (text === undefined) {
        try {
          text = pageText(await pageItems(await doc.getPage(page)));
        } catch {
          text = '';
        }
        // A newer find (or a close) took over while this page was read.
        if (generation !== this.generation) return this.result();
        this.texts.set(page, text);
      }
      findMatches(text, query, options).forEach((_, occurrence) => found.push({ page, occurrence }));
    }
    this.matches = found;
    this.active = found.length ? 0 : -1;
    this.mark = { query, options: { ...options } };
    this.remarkAll();
    this.showActive();
    return this.result();
  }

  private step(by: 1 | -1): FindResult {
    if (!this.matches.length) return EMPTY_RESULT;
    this.active = (this.active + by + this.matches.length) % this.matches.length;
    this.showActive();
    return this.result();
  }

  private remarkAll(): void {
    this.activeMark = null;
    this.view.area()?.querySelectorAll('.textLayer').forEach((layer) => markLayer(layer, this.mark));
  }

  /** Highlights the active match's mark and brings it into view, going to its page first when needed. */
  private showActive(mayNavigate = true): void {
    cancelAnimationFrame(this.retry);
    const match = this.matches[this.active];
    this.activeMark?.classList.remove(ACTIVE_CLASS);
    this.activeMark = null;
    if (!match) return;
    let frames = 0;
    let navigated = !mayNavigate;
    const attempt = () => {
      const mark = marksOf(this.view.pageElement(match.page) ?? document.createElement('div'))[match.occurrence];
      if (mark) {
        mark.classList.add(ACTIVE_CLASS);
        this.activeMark = mark;
        const area = this.view.area();
        if (area) {
          const box = mark.getBoundingClientRect();
          const view = area.getBoundingClientRect();
          if (box.top < view.top || box.bottom > view.bottom || box.left < view.left || box.right > view.right) mark.scrollIntoView({ block: 'center', inline: 'nearest' });
        }
        return;
      }
      if (!navigated) {
        navigated = true;
        this.view.goToPage(match.page);
      }
      if (mayNavigate && frames++ < 60) this.retry = requestAnimationFrame(attempt);
    };
    attempt();
  }
}

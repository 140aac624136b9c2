/// The reading view of a Markdown document: debounced rendering, outline, back to top, select-all
/// scoped to the article, and the preview's find provider.
///
/// A document is parsed chunk by chunk (see blocks.ts) and built as it comes near the view: the first
/// render parses only the start of a long document, enough to fill the window; the chunks within a
/// few screens of the visible part are parsed and put in the page in slices that leave the page
/// responsive, and those further away are not parsed at all and stand in the page as placeholders
/// whose height is estimated from their text. What is on screen stays where it is while runs are
/// built above it. An edit re-parses only the chunk it changed, and only the blocks that changed
/// render again. Whatever needs the whole document (find, select-all, printing) first builds it all;
/// a jump (from the source, the outline, a link) builds the run it goes to. The outline and the
/// tables of contents list the headings of runs not built from the line scan.
///
/// The article carries `data-pk-ready` while nothing near the view waits to be built, and
/// `data-pk-complete` once the whole document is parsed and in the page (which, for a document
/// longer than a few screens, takes a request for all of it: `BUILD_ALL_EVENT` sent to the article,
/// find, select-all or a print). Find searches the text of what is built and counts, without
/// building it, what is built only on approach inside the blocks (see previewText.ts).
import type { RootContent } from 'mdast';
import { memo, useCallback, useEffect, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState, type MouseEvent, type Ref } from 'react';
import { flushSync } from 'react-dom';
import { BlockDocument } from './blocks';
import { BUILD_ALL_EVENT, buildDocumentView, type DocumentView, type PendingRows, type ViewItem } from './documentView';
import { NodeBlock, NotesSection, RenderContext, RenderStore } from './MarkdownRenderer';
import type { LinkContext } from './links';
import type { HeadingEntry } from './parse';
import { clearHighlights, findMatches, setHighlights } from '../../find/match';
import type { Match, SearchProvider } from '../../find/types';
import { anchorForLine, revealDelta, visibleLine } from './previewSync';
import { SemanticBlockView, TableRowsContext, type TableRowsBuilder } from './SemanticBlockView';
import type { SemanticHit } from './semanticBlocks';
import { parseAnchorLine } from './splitSync';
import { PreviewText, type PreviewSnapshot } from './previewText';
import { highlightsPending } from './highlight';
import { useDebouncedValue } from '../../editor/drawer/useDebouncedValue';
import { onPageEvent } from '../../model/pageEvents';
import './markdown.css';

// The first render parses a screenful and a quarter of the window: as many characters as the
// placeholders reserve for that height, or as many lines as it holds (text of short lines: code,
// lists, a table's rows), whichever comes first. What the window still lacks follows on the next
// frames. Parsing and laying out more before the first paint only makes it later.
const FIRST_SCREENS = 1.25;
const FIRST_PX_PER_LINE = 20;
const FIRST_MIN_PX = 600;
const FIRST_MS = 0;
// After an edit the chunks the edit left alone keep their trees, so the view can usually be whole
// again at once: the first pass goes on for this long before the rest waits for the next frames.
// Stopping at the screenful would drop every block after the edit from the page for a frame and
// put them back on the next, which costs the page a full rebuild of its lower part per edit.
const EDIT_MS = 30;
// Runs are built as they come within this many screens (at least this many px) of the visible part,
// in slices of this length, one after each frame.
const NEAR_SCREENS = 2;
const NEAR_MIN_PX = 1500;
const SLICE_MS = 12;
const HIGHLIGHT_WAIT_MS = 16;
const HIGHLIGHT_WAIT_MAX_MS = 1500;
// Height reserved for text not built yet: per character, and per row for runs of a table's rows.
const PENDING_PX_PER_CHAR = 0.35;
const PENDING_PX_PER_ROW = 28;
// Rows a long table's box shows (its height over a row's), and rows the table's first run holds at least.
const TABLE_BOX_ROWS = 18;
const TABLE_FIRST_ROWS = 16;

interface BlockProps {
  hit: SemanticHit;
  covered: RootContent[];
  pending?: PendingRows;
}

const samePending = (a?: PendingRows, b?: PendingRows) => a === b || (!!a && !!b && a.from === b.from && a.to === b.to && a.rows === b.rows);

// A semantic block is a function of the nodes it covers, of a directive forcing it and, for a long
// table, of its rows still to come.
const sameBlock = (a: BlockProps, b: BlockProps) =>
  a.hit.kind === b.hit.kind &&
  a.hit.forced === b.hit.forced &&
  a.hit.confidence === b.hit.confidence &&
  a.covered.length === b.covered.length &&
  a.covered.every((node, i) => node === b.covered[i]) &&
  samePending(a.pending, b.pending);

const SemanticItem = memo(function SemanticItem({ hit, pending }: BlockProps) {
  return <SemanticBlockView hit={hit} pending={pending} />;
}, sameBlock);

const sourceLength = (node: RootContent) => (node.position ? node.position.end.offset! - node.position.start.offset! : 0);

const sameRows = (a: ViewItem & { kind: 'node' }, b: ViewItem & { kind: 'node' }) =>
  a.rows === b.rows ||
  (a.rows !== undefined && b.rows !== undefined && a.rows.length === b.rows.length &&
    a.rows.every((part, i) => part.table === b.rows![i].table && part.line === b.rows![i].line));

const sameItem = (a: ViewItem, b: ViewItem) =>
  a.key === b.key &&
  (a.kind === 'node'
    ? b.kind === 'node' && a.node === b.node && a.line === b.line && sameRows(a, b)
    : b.kind === 'semantic' && sameBlock(a, b));

/**
 * A run of items; one whose items are the same as before is not rendered again. Its wrapper lets the
 * page skip the layout and painting of runs out of view, so that the work after an edit follows the
 * run that changed and the visible part, not every block of a long document.
 */
const Section = memo(
  function Section({ items }: { items: ViewItem[] }) {
    // Until a run is first shown its height is guessed from the length of its text.
    let chars = 0;
    for (const item of items) {
      for (const node of item.kind === 'node' ? [item.node, ...(item.rows ?? []).map((part) => part.table)] : item.covered) chars += sourceLength(node);
    }
    return (
      <div className="pk-md-section" style={{ containIntrinsicSize: `auto ${Math.max(24, Math.round(chars * PENDING_PX_PER_CHAR))}px` }}>
        {items.map((item) =>
          item.kind === 'node' ? (
            <NodeBlock key={item.key} node={item.node} line={item.line} rows={item.rows} />
          ) : (
            <SemanticItem key={item.key} hit={item.hit} covered={item.covered} pending={item.pending} />
          ),
        )}
      </div>
    );
  },
  (a, b) => a.items.length === b.items.length && a.items.every((item, i) => sameItem(item, b.items[i])),
);

/**
 * Heights reserved for the chunks of a document not built yet, as running sums (entry i: chunks
 * before i). A long table scrolls in a box of its own, which its first run of rows mostly fills:
 * its further runs add the rows the box still has room for.
 */
function estimatedTops(doc: BlockDocument): Float64Array {
  const tops = new Float64Array(doc.chunks.length + 1);
  let boxRows = 0;
  doc.chunks.forEach((chunk, i) => {
    let height = chunk.text.length * PENDING_PX_PER_CHAR;
    if (chunk.head !== undefined) {
      const next = doc.chunks[i + 1];
      const rows = next ? next.line - chunk.line : 1;
      height = Math.max(0, Math.min(rows, TABLE_BOX_ROWS - boxRows)) * PENDING_PX_PER_ROW;
      boxRows += rows;
    } else {
      boxRows = TABLE_FIRST_ROWS;
    }
    tops[i + 1] = tops[i] + height;
  });
  return tops;
}

/**
 * What stays in place on screen while runs are built: a block (or a chunk not built) and its top,
 * in px from the top of the scrolling element's content.
 */
interface Anchor {
  element: Element | null;
  line: number | null;
  chunk: number;
  top: number;
}

/** Whether the page has laid out what is inside `part` (false where it cannot tell). */
function laidOut(part: Element): boolean {
  const first = part.firstElementChild;
  if (!first || typeof first.checkVisibility !== 'function') return false;
  return first.checkVisibility({ contentVisibilityAuto: true });
}

/** Where an element's top is in the content of `scroller`. */
function contentTop(element: Element, scroller: Element): number {
  return element.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
}

function gapOf(element: Element): { from: number; to: number } | null {
  if (!element.classList.contains('pk-md-pending')) return null;
  return { from: Number((element as HTMLElement).dataset.pkFrom), to: Number((element as HTMLElement).dataset.pkTo) };
}

/** The block or the chunk not built at the top of the visible part. */
function anchorAt(root: Element, scroller: Element, tops: Float64Array): Anchor | null {
  const limit = scroller.getBoundingClientRect().top;
  const parts = root.children;
  let low = 0;
  let high = parts.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (parts[mid].getBoundingClientRect().bottom > limit) high = mid;
    else low = mid + 1;
  }
  const part = parts[low];
  if (!part) return null;
  const gap = gapOf(part);
  if (gap) {
    const top = part.getBoundingClientRect().top;
    let chunk = gap.from;
    while (chunk + 1 < gap.to && top + tops[chunk + 1] - tops[gap.from] <= limit) chunk += 1;
    return { element: null, line: null, chunk, top: contentTop(part, scroller) + tops[chunk] - tops[gap.from] };
  }
  // The boxes inside a run the page has not laid out yet (it skips runs out of view, and one that
  // just came into view until the next frame) are not where they will be: the run itself is then
  // what stays in place.
  if (laidOut(part)) {
    for (const block of part.querySelectorAll('[data-md-line]')) {
      if (block.getBoundingClientRect().bottom > limit) return { element: block, line: anchorLine(block), chunk: -1, top: contentTop(block, scroller) };
    }
  }
  return { element: part, line: null, chunk: -1, top: contentTop(part, scroller) };
}

/** Where the anchor is now (as `Anchor.top`), after runs were built. */
function anchorTop(root: Element, scroller: Element, anchor: Anchor, doc: BlockDocument, tops: Float64Array): number | null {
  if (anchor.element?.isConnected) return contentTop(anchor.element, scroller);
  const line = anchor.line ?? (anchor.chunk >= 0 ? doc.chunks[anchor.chunk].line : null);
  if (line === null) return null;
  if (anchor.chunk >= 0 && !doc.isParsed(anchor.chunk)) {
    for (const part of root.querySelectorAll(':scope > .pk-md-pending')) {
      const gap = gapOf(part)!;
      if (gap.from <= anchor.chunk && anchor.chunk < gap.to) return contentTop(part, scroller) + tops[anchor.chunk] - tops[gap.from];
    }
    return null;
  }
  const block = anchorForLine(root, line);
  return block ? contentTop(block, scroller) : null;
}

/**
 * Parses the source as it comes near the view; returns the current view, whether what is near the
 * view is built, ways to build the whole document now (with `all`, also what is built only on
 * approach inside the blocks) and to build the places of a source line or a heading now.
 */
function useApproachingDocument(
  source: string,
  store: RenderStore,
  article: React.RefObject<HTMLElement | null>,
): {
  view: DocumentView;
  doc: BlockDocument;
  tops: Float64Array;
  complete: boolean;
  ready: boolean;
  finish: () => void;
  finishParse: () => void;
  reach: (line: number) => void;
  reachHeading: (id: string) => boolean;
  buildRows: TableRowsBuilder;
} {
  // An edited text starts from the document before the edit, whose unchanged chunks it keeps.
  const last = useRef<BlockDocument | undefined>(undefined);
  const doc = useMemo(() => {
    const next = new BlockDocument(source, last.current);
    if (last.current) next.carryOver(EDIT_MS);
    if (next.parsedCount === 0) {
      const height = FIRST_SCREENS * Math.max(window.innerHeight || 0, FIRST_MIN_PX);
      next.advance(FIRST_MS, Math.round(height / PENDING_PX_PER_CHAR), Math.round(height / FIRST_PX_PER_LINE));
    }
    return next;
  }, [source]);
  last.current = doc;
  const tops = useMemo(() => estimatedTops(doc), [doc]);
  const [version, setVersion] = useState(0);
  // The document whose runs near the view are all built, if this one.
  const [readyFor, setReadyFor] = useState<BlockDocument | null>(null);
  const previous = useRef<DocumentView | undefined>(undefined);
  const view = useMemo(() => {
    void version;
    return buildDocumentView(doc, previous.current);
  }, [doc, version]);
  previous.current = view;
  const viewRef = useRef(view);
  viewRef.current = view;

  /** Builds with `work`, keeping what is at the top of the view where it is. */
  const rebuild = useCallback(
    (work: () => void, state?: () => void) => {
      const root = article.current;
      const scroller = scrollerOf(root);
      const anchor = root && scroller && scroller.clientHeight > 0 ? anchorAt(root, scroller, tops) : null;
      work();
      flushSync(() => {
        state?.();
        setVersion((v) => v + 1);
      });
      if (!anchor || !root || !scroller) return;
      const top = anchorTop(root, scroller, anchor, doc, tops);
      if (top !== null && Math.abs(top - anchor.top) >= 0.5) scroller.scrollTop += top - anchor.top;
    },
    [doc, tops, article],
  );

  useEffect(() => {
    const scroller = scrollerOf(article.current);
    if (!scroller) return;
    let timer = 0;
    let frame = 0;
    // Since when the building has been waiting for the colours of code near the view.
    let waitingSince = Number.POSITIVE_INFINITY;
    // Runs parsed by the last slice and not yet in the page: they go in on the next turn, after a
    // frame, so that a long run's parsing and the layout of its blocks never fall in one frame
    // (what the visible part itself waits for goes in at once).
    let parsedAhead = false;
    const pump = () => {
      timer = 0;
      frame = 0;
      const root = article.current;
      if (!root || scroller.clientHeight === 0) return;
      if (parsedAhead) {
        parsedAhead = false;
        rebuild(() => {});
        schedule();
        return;
      }
      const box = scroller.getBoundingClientRect();
      const margin = Math.max(NEAR_MIN_PX, NEAR_SCREENS * scroller.clientHeight);
      const top = box.top - margin;
      const bottom = box.bottom + margin;
      const wanted: Array<{ chunk: number; distance: number }> = [];
      for (const part of root.querySelectorAll(':scope > .pk-md-pending')) {
        const rect = part.getBoundingClientRect();
        if (rect.bottom < top || rect.top > bottom) continue;
        const gap = gapOf(part)!;
        for (let i = gap.from; i < gap.to; i += 1) {
          const a = rect.top + tops[i] - tops[gap.from];
          const b = rect.top + tops[i + 1] - tops[gap.from];
          if (a > bottom) break;
          if (b < top) continue;
          // A long table's further rows come once its start is built, into its own box.
          if (doc.chunks[i].head !== undefined && !doc.isParsed(i - 1)) continue;
          wanted.push({ chunk: i, distance: b < box.top ? box.top - b : a > box.bottom ? a - box.bottom : 0 });
        }
      }
      // With the end of the document in, the notes at its end need every footnote's definition.
      const current = viewRef.current;
      if (!current.notesReady && doc.isParsed(doc.chunks.length - 1)) {
        for (const note of doc.scan.footnotes) if (!doc.isParsed(note.chunk)) wanted.push({ chunk: note.chunk, distance: Number.POSITIVE_INFINITY });
      }
      if (wanted.length === 0) {
        setReadyFor(doc);
        // The outline's texts of the headings further on are parsed a part per view.
        if (!current.headingTextsDone) {
          rebuild(() => {});
          schedule();
        }
        return;
      }
      setReadyFor(null);
      // Code near the visible part is coloured before more is built (for a while at most), unless
      // the visible part itself still waits for text.
      const onScreen = wanted.some((w) => w.distance === 0);
      waitingSince = Math.min(waitingSince, performance.now());
      if (!onScreen && highlightsPending() && performance.now() - waitingSince < HIGHLIGHT_WAIT_MAX_MS) {
        timer = window.setTimeout(pump, HIGHLIGHT_WAIT_MS);
        return;
      }
      waitingSince = Number.POSITIVE_INFINITY;
      wanted.sort((x, y) => x.distance - y.distance);
      const start = performance.now();
      const parse = () => {
        for (const { chunk } of wanted) {
          doc.build(chunk);
          if (performance.now() - start >= SLICE_MS) break;
        }
      };
      // Text the visible part waits for goes in at once.
      if (onScreen) rebuild(parse);
      else {
        parse();
        parsedAhead = true;
      }
      schedule();
    };
    // One slice after each frame, starting after the first paint of what is already there.
    const schedule = () => {
      if (frame || timer) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        timer = window.setTimeout(pump, 0);
      });
    };
    schedule();
    scroller.addEventListener('scroll', schedule, { passive: true });
    const resize = new ResizeObserver(schedule);
    resize.observe(scroller);
    return () => {
      scroller.removeEventListener('scroll', schedule);
      resize.disconnect();
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [doc, tops, article, rebuild]);

  const finish = useCallback(() => {
    if (doc.complete && view.gaps.length === 0 && store.state.all) return;
    rebuild(
      () => doc.advance(Number.POSITIVE_INFINITY),
      () => {
        store.state = { ...store.state, all: true };
        store.notify();
      },
    );
  }, [doc, view, store, rebuild]);

  // The whole document parsed and in the page, leaving what is built on approach for later.
  const finishParse = useCallback(() => {
    if (doc.complete && view.gaps.length === 0) return;
    rebuild(() => doc.advance(Number.POSITIVE_INFINITY));
  }, [doc, view, rebuild]);

  const reach = useCallback(
    (line: number) => {
      if (doc.chunks.length === 0 || doc.isBuiltAround(doc.chunkOfLine(line))) return;
      rebuild(() => doc.buildLine(line));
    },
    [doc, rebuild],
  );

  // A heading's run built, when the heading is known; false when it is not.
  const reachHeading = useCallback(
    (id: string) => {
      const chunk = viewRef.current.headingChunks.get(id);
      if (chunk === undefined) return false;
      if (!doc.isBuiltAround(chunk)) rebuild(() => doc.buildAround(chunk));
      return true;
    },
    [doc, rebuild],
  );

  // A long table's box asks for its rows still to come: those from `from` until `to`, as many as a
  // slice has time for (all of them with `all`).
  const buildRows = useCallback<TableRowsBuilder>(
    (from, to, all = false) => {
      if (doc.isParsed(from)) return;
      const start = performance.now();
      rebuild(() => {
        for (let i = from; i < to; i += 1) {
          doc.build(i);
          if (!all && performance.now() - start >= SLICE_MS) break;
        }
      });
    },
    [doc, rebuild],
  );

  return { view, doc, tops, complete: doc.complete && view.gaps.length === 0, ready: readyFor === doc, finish, finishParse, reach, reachHeading, buildRows };
}

/** The runs of the view in order, with a placeholder wherever chunks are not built yet. */
function parts(view: DocumentView, tops: Float64Array): React.ReactNode[] {
  const out: React.ReactNode[] = [];
  let g = 0;
  const gap = () => {
    const { from, to } = view.gaps[g++];
    out.push(
      <div key={`g${from}`} className="pk-md-pending" aria-hidden="true" data-pk-from={from} data-pk-to={to} style={{ height: Math.round(tops[to] - tops[from]) }} />,
    );
  };
  view.sections.forEach((items, s) => {
    while (g < view.gaps.length && view.gaps[g].before === s) gap();
    out.push(<Section key={items[0].key} items={items} />);
  });
  while (g < view.gaps.length) gap();
  return out;
}

/** What the split pane asks of the reading view. */
export interface PreviewSyncHandle {
  /**
   * Brings the block of source line `line` (the first at or after it, else the last before it) to
   * 24 px below the top of the scrolling element, parsing on to it first when it is not in yet.
   * As the blocks around it are laid out over the next frames the position is corrected;
   * `onScroll` runs before every scroll this causes. Returns false when there is no such block.
   */
  revealLine(line: number, onScroll: () => void): boolean;
}

export interface MarkdownPreviewProps {
  source: string;
  registerSearchProvider?: (provider: SearchProvider | null) => void;
  documentPath?: string | null;
  onOpenPath?: ((path: string) => void) | null;
  onSourceJump?: (line: number) => void;
  onPreviewLineChange?: (line: number) => void;
  syncRef?: Ref<PreviewSyncHandle>;
}

function scrollerOf(element: Element | null): HTMLElement | null {
  return (element?.closest('[data-document-scroll]') as HTMLElement | null) ?? null;
}

function anchorLine(element: Element | null): number | null {
  return parseAnchorLine(element?.getAttribute('data-md-line'));
}

// Highlights follow changes of the page this long after them.
const REPAINT_MS = 120;
/** How many times a match is centred at most while the sections around it settle. */
const CENTRE_TRIES = 8;

// Corrections of a jump stop once the target has kept its place for this many frames, or after the
// last of them.
const REVEAL_STEADY_FRAMES = 3;
const REVEAL_MAX_FRAMES = 40;

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (/^(?:INPUT|TEXTAREA|SELECT)$/.test(target.tagName)) return true;
  const owner = target.closest('[contenteditable]');
  if (!owner) return false;
  const value = owner.getAttribute('contenteditable');
  return value === '' || value === 'true' || value === 'plaintext-only';
}

/**
 * Follows an in-page link whose target may not be built yet: a heading's run is built, anything
 * else (a note) waits for the whole document.
 */
function jumpTo(event: MouseEvent, href: string, build: (id: string) => void): void {
  const id = decodeURIComponent(href.slice(1));
  if (!id || document.getElementById(id)) return;
  event.preventDefault();
  build(id);
  document.getElementById(id)?.scrollIntoView();
}

function Outline({
  headings,
  article,
  build,
}: {
  headings: HeadingEntry[];
  article: React.RefObject<HTMLElement | null>;
  build: (id: string) => void;
}) {
  const [open, setOpen] = useState(false);
  const [current, setCurrent] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    window.addEventListener('pointerdown', onPointer, true);
    window.addEventListener('keydown', onKey, true);
    const elements = headings
      .map((entry) => article.current?.querySelector(`[id="${CSS.escape(entry.id)}"]`))
      .filter((el): el is Element => !!el);
    const observer = new IntersectionObserver(
      (records) => {
        const visible = records.filter((r) => r.isIntersecting);
        if (visible.length === 0) return;
        visible.sort((a, b) => a.boundingClientRect.top - b.boundingClientRect.top);
        setCurrent(visible[0].target.id);
      },
      { rootMargin: '0px 0px -70% 0px' },
    );
    elements.forEach((el) => observer.observe(el));
    return () => {
      window.removeEventListener('pointerdown', onPointer, true);
      window.removeEventListener('keydown', onKey, true);
      observer.disconnect();
    };
  }, [open, headings, article]);

  return (
    <div className="pk-md-outline" ref={root}>
      <button type="button" className="pk-md-outline-button" title="Outline" onClick={() => setOpen((v) => !v)}>
        ☰ outline
      </button>
      {open && (
        <nav className="pk-md-outline-panel">
          {headings.map((entry, index) => (
            <a
              key={index}
              href={`#${entry.id}`}
              className={entry.id === current ? 'pk-md-outline-current' : undefined}
              style={{ paddingLeft: 8 + (entry.depth - 1) * 12 }}
              onClick={(event) => {
                jumpTo(event, `#${entry.id}`, build);
                setOpen(false);
              }}
            >
              {entry.text}
            </a>
          ))}
        </nav>
      )}
    </div>
  );
}

/** Typing renders nothing until the text has settled; then the view renders with the settled text. */
export default function MarkdownPreview(props: MarkdownPreviewProps) {
  const source = useDebouncedValue(props.source, 150);
  return <PreviewBody {...props} source={source} />;
}

const PreviewBody = memo(function PreviewBody(props: MarkdownPreviewProps) {
  const { source, registerSearchProvider, documentPath, onOpenPath, onSourceJump, onPreviewLineChange, syncRef } = props;
  const article = useRef<HTMLElement>(null);

  const store = useMemo(() => new RenderStore(), []);
  const { view, doc, tops, complete, ready, finish, finishParse, reach, reachHeading, buildRows } = useApproachingDocument(source, store, article);
  const build = useCallback((id: string) => {
    if (!reachHeading(id)) finish();
  }, [reachHeading, finish]);
  const finishRef = useRef(finish);
  finishRef.current = finish;
  const finishParseRef = useRef(finishParse);
  finishParseRef.current = finishParse;
  const reachRef = useRef(reach);
  reachRef.current = reach;
  // Whether the end of the document is built (the last block is then the last of the document).
  const endRef = useRef(false);
  endRef.current = view.gaps.at(-1)?.to !== doc.chunks.length;

  // The whole document is built on request: for printing (the shell says so before it prints; a
  // print from the browser's own menu says so too), and for whoever sends the article
  // `BUILD_ALL_EVENT` (tests and benchmarks that need every block in the page).
  useEffect(() => {
    const build = () => finishParseRef.current();
    const root = article.current;
    window.addEventListener('beforeprint', build);
    const stop = onPageEvent('paperlark:before-print', build);
    root?.addEventListener(BUILD_ALL_EVENT, build);
    return () => {
      window.removeEventListener('beforeprint', build);
      stop();
      root?.removeEventListener(BUILD_ALL_EVENT, build);
    };
  }, []);

  const link = useMemo<LinkContext>(() => ({ documentPath, onOpenPath }), [documentPath, onOpenPath]);
  // Children rendering now read the new tables; those that do not render again are told below.
  const next = {
    ...store.state,
    footnotes: view.footnotes,
    numbers: view.numbers,
    definitions: view.definitions,
    slugs: view.slugs,
    headings: view.headings,
    link,
  };
  const changed = (Object.keys(next) as Array<keyof typeof next>).some((key) => store.state[key] !== next[key]);
  if (changed) store.state = next;
  useLayoutEffect(() => {
    if (changed) store.notify();
  });
  // What mounts with a new text is at the top or where the user is; later renders of the same text
  // add what lies further down.
  const shownSource = useRef<string | null>(null);
  if (shownSource.current !== source) {
    shownSource.current = source;
    store.state = { ...store.state, initial: true };
  }
  useEffect(() => {
    store.state = { ...store.state, initial: false };
  }, [store, source]);

  // Find provider. The article's text is kept part by part between searches (see previewText.ts);
  // the highlights follow the page when parts are built or change under them (code highlighted,
  // a table of contents built on approach).
  const search = useRef<{ query: string; matches: Match[]; active: number }>({ query: '', matches: [], active: -1 });
  useEffect(() => {
    if (!registerSearchProvider) return;
    let text: PreviewText | null = null;
    let repaint = 0;
    const textOf = (root: Element) =>
      (text ??= new PreviewText(root, () => {
        // Changes come in bursts (a run of code blocks highlighted): marked again once per burst.
        if (search.current.matches.length > 0 && !repaint) repaint = window.setTimeout(() => {
          repaint = 0;
          paint(false);
        }, REPAINT_MS);
      }));
    const paint = (scroll: boolean, collected?: PreviewSnapshot) => {
      const root = article.current;
      const { matches, active } = search.current;
      if (!root || matches.length === 0) {
        clearHighlights();
        return;
      }
      let snapshot = collected ?? textOf(root).collect();
      if (snapshot.empty) return;
      // An active match in text not built yet is built first.
      const current = matches[active];
      if (current) {
        const reveal = [snapshot.at(current.start), snapshot.at(current.end)].find((hit) => hit && !hit.entry.node)?.entry.reveal;
        if (reveal) {
          reveal();
          snapshot = textOf(root).collect();
        }
      }
      // Matches in text not built yet are marked once it is built.
      const ranges: Range[] = [];
      let activeRange = -1;
      matches.forEach((match, index) => {
        const a = snapshot.at(match.start);
        const b = snapshot.at(match.end);
        if (!a?.entry.node || !b?.entry.node) return;
        const range = document.createRange();
        range.setStart(a.entry.node, a.offset);
        range.setEnd(b.entry.node, b.offset);
        if (index === active) activeRange = ranges.length;
        ranges.push(range);
      });
      setHighlights(ranges, activeRange);
      // The active match is brought to the middle of the view.
      const target = scroll ? ranges[activeRange] : undefined;
      if (target) centre(target, ++centring, CENTRE_TRIES);
    };
    // Sections are laid out only as they come near the view, so positions far away are estimates
    // until the view gets there: the match is centred, then measured and centred again over the
    // next frames as the sections around it settle.
    let centring = 0;
    const centre = (range: Range, id: number, tries: number) => {
      const element = range.startContainer.parentElement;
      const scroller = element?.closest('[data-document-scroll]');
      if (!element || !scroller) return element?.scrollIntoView({ block: 'center' });
      // Text in a section not laid out yet has no true box of its own: until its element is in view,
      // the element's box is what goes to the middle.
      const b = scroller.getBoundingClientRect();
      let a = element.getBoundingClientRect();
      if (a.top >= b.top && a.bottom <= b.bottom) a = range.getBoundingClientRect();
      const delta = a.top - b.top - (b.height - a.height) / 2;
      if (Math.abs(delta) > 2) scroller.scrollTop += delta;
      // Sections that come into view are laid out after the frame's callbacks: measured on each
      // of the next frames, whether the view moved or not.
      if (tries > 1)
        requestAnimationFrame(() => {
          if (id === centring && element.isConnected) centre(range, id, tries - 1);
        });
    };
    const result = () => ({ count: search.current.matches.length, activeIndex: search.current.active });
    const step = (delta: number) => {
      const count = search.current.matches.length;
      search.current.active = count === 0 ? -1 : (((search.current.active + delta) % count) + count) % count;
      paint(true);
      return result();
    };
    const provider: SearchProvider = {
      kind: 'markdown-preview',
      canReplace: false,
      supportsMatchCase: true,
      supportsWholeWord: true,
      find(query, options) {
        search.current.query = query;
        if (query) finishParseRef.current();
        const root = article.current;
        if (!root || !query) {
          search.current.matches = [];
          search.current.active = -1;
          paint(false);
          return result();
        }
        const snapshot = textOf(root).collect();
        search.current.matches = snapshot.empty ? [] : findMatches(snapshot.text, query, options);
        search.current.active = search.current.matches.length > 0 ? 0 : -1;
        paint(true, snapshot);
        return result();
      },
      next: () => step(1),
      prev: () => step(-1),
      close() {
        search.current = { query: '', matches: [], active: -1 };
        clearHighlights();
      },
    };
    registerSearchProvider(provider);
    return () => {
      registerSearchProvider(null);
      text?.disconnect();
      window.clearTimeout(repaint);
    };
  }, [registerSearchProvider]);

  // Select all, scoped to the article.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.altKey || !(event.ctrlKey || event.metaKey)) return;
      if (event.key.toLowerCase() !== 'a' || isEditable(event.target)) return;
      const root = article.current;
      if (!root) return;
      const selection = window.getSelection();
      const focused = document.activeElement;
      const touches =
        !!selection &&
        selection.rangeCount > 0 &&
        (root.contains(selection.anchorNode) || root.contains(selection.focusNode) || selection.getRangeAt(0).intersectsNode(root));
      if (
        (event.target instanceof Node && root.contains(event.target)) ||
        focused === document.body ||
        focused === document.documentElement ||
        touches
      ) {
        event.preventDefault();
        event.stopPropagation();
        finishRef.current();
        selection?.selectAllChildren(root);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  // Report the first visible line while someone listens; a line is reported once, until another is
  // (also across a close and reopen of the source, so that a source that comes back where it was is
  // not moved unless the reading view has moved meanwhile).
  const reported = useRef<number | null>(null);
  const readyRef = useRef(ready);
  readyRef.current = ready;
  useEffect(() => {
    if (!onPreviewLineChange) return;
    const scroller = scrollerOf(article.current);
    if (!scroller) return;
    let frame = 0;
    const evaluate = () => {
      frame = 0;
      const root = article.current;
      // While runs near the view are still being built the blocks on screen can still move, and
      // the editor, focused by a jump, would not follow the line they settle on: the line is read
      // once they are built (the change of `ready` reads it).
      if (!root || !readyRef.current) return;
      const line = visibleLine(root, scroller, endRef.current);
      if (line === null || line === reported.current) return;
      reported.current = line;
      onPreviewLineChange(line);
    };
    const onScroll = () => {
      if (!frame) frame = requestAnimationFrame(evaluate);
    };
    scroller.addEventListener('scroll', onScroll, { passive: true });
    // The first reading waits for the frame: blocks built near the view are put in the page before
    // the scroll that keeps the top block in place, and a line read in between would be the wrong
    // one (and the editor, focused by the jump, would not follow the right one after it).
    onScroll();
    return () => {
      scroller.removeEventListener('scroll', onScroll);
      if (frame) cancelAnimationFrame(frame);
    };
  }, [onPreviewLineChange, view.items, ready]);

  // Jumps from the source. The blocks around the target may be laid out only once they come into
  // view, and some grow later still (images, diagrams): the target is put back in place on the
  // following frames, until it stays there or the user takes over the scrolling.
  const revealing = useRef<(() => void) | null>(null);
  useEffect(() => () => revealing.current?.(), []);
  useImperativeHandle(
    syncRef,
    () => ({
      revealLine(line, onScroll) {
        revealing.current?.();
        const scroller = scrollerOf(article.current);
        if (!article.current || !scroller || scroller.clientHeight === 0) return false;
        reachRef.current(line);
        const root = article.current;
        let steady = 0;
        const place = (): boolean => {
          const target = anchorForLine(root, line);
          if (!target) return false;
          const delta = revealDelta(target, scroller);
          if (Math.abs(delta) < 1) {
            steady += 1;
            return true;
          }
          steady = 0;
          onScroll();
          scroller.scrollTop += delta;
          return true;
        };
        if (!place()) return false;
        let frames = 0;
        let frame = requestAnimationFrame(function again() {
          frames += 1;
          if (!root.isConnected || !place() || steady >= REVEAL_STEADY_FRAMES || frames >= REVEAL_MAX_FRAMES) return stop();
          frame = requestAnimationFrame(again);
        });
        const events = ['wheel', 'pointerdown', 'keydown', 'touchstart'] as const;
        function stop() {
          cancelAnimationFrame(frame);
          events.forEach((name) => scroller!.removeEventListener(name, stop));
          if (revealing.current === stop) revealing.current = null;
        }
        events.forEach((name) => scroller.addEventListener(name, stop, { passive: true }));
        revealing.current = stop;
        return true;
      },
    }),
    [],
  );

  const onClick = (event: MouseEvent) => {
    const anchor = (event.target as Element).closest('a[href^="#"]');
    if (anchor && !complete) jumpTo(event, anchor.getAttribute('href')!, build);
    if (!onSourceJump) return;
    const target = event.target as Element;
    if (target.closest('a, button, input, select, textarea, [role="button"]')) return;
    const line = anchorLine(target.closest('[data-md-line]'));
    if (line !== null) onSourceJump(line);
  };

  const backToTop = () => {
    const reduce = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches;
    scrollerOf(article.current)?.scrollTo({ top: 0, behavior: reduce ? 'auto' : 'smooth' });
  };

  return (
    <RenderContext.Provider value={store}>
      <TableRowsContext.Provider value={buildRows}>
      <div className="pk-md-preview">
        {view.headings.length >= 2 && <Outline headings={view.headings} article={article} build={build} />}
        <article
          ref={article}
          className="reading pk-md-article"
          onClick={onClick}
          data-pk-complete={complete ? '' : undefined}
          data-pk-ready={ready ? '' : undefined}
        >
          {parts(view, tops)}
          {view.notesReady && <NotesSection />}
        </article>
        <button type="button" className="pk-md-top" title="Back to top" aria-label="Back to top" onClick={backToTop}>
          ↑
        </button>
      </div>
      </TableRowsContext.Provider>
    </RenderContext.Provider>
  );
});

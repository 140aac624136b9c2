/// The reading view of a Markdown document: debounced rendering, outline, back to top, select-all
/// scoped to the article, and the preview's find provider.
///
/// A document is parsed chunk by chunk (see blocks.ts). The first render parses only the start of a
/// long document, enough to fill the window, and the rest is parsed and added in the background in
/// slices that leave the page responsive; an edit re-parses only the chunk it changed, and only the
/// blocks that changed render again. Whatever needs the whole document (find, select-all, a jump to a
/// heading not added yet) first finishes the parse. Find searches the text of what is built and
/// counts, without building it, what is built only on approach (see previewText.ts).
import type { RootContent } from 'mdast';
import { memo, startTransition, useCallback, useEffect, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState, type MouseEvent, type Ref } from 'react';
import { flushSync } from 'react-dom';
import { BlockDocument } from './blocks';
import { buildDocumentView, type DocumentView, type ViewItem } from './documentView';
import { NodeBlock, NotesSection, RenderContext, RenderStore } from './MarkdownRenderer';
import type { LinkContext } from './links';
import type { HeadingEntry } from './parse';
import { clearHighlights, findMatches, setHighlights } from '../../find/match';
import type { Match, SearchProvider } from '../../find/types';
import { anchorForLine, revealDelta, visibleLine } from './previewSync';
import { SemanticBlockView } from './SemanticBlockView';
import type { SemanticHit } from './semanticBlocks';
import { parseAnchorLine } from './splitSync';
import { PreviewText, type PreviewSnapshot } from './previewText';
import { highlightsPending } from './highlight';
import { useDebouncedValue } from '../../editor/drawer/useDebouncedValue';
import './markdown.css';

// The first render parses at least this much text (or this many lines), about a screenful, and
// keeps parsing for this long; what the window still lacks follows on the next frames.
const FIRST_CHARS = 5_000;
const FIRST_LINES = 80;
const FIRST_MS = 0;
// After an edit the chunks the edit left alone keep their trees, so the view can usually be whole
// again at once: the first pass goes on for this long before the rest waits for the next frames.
// Stopping at the screenful would drop every block after the edit from the page for a frame and
// put them back on the next, which costs the page a full rebuild of its lower part per edit.
const EDIT_MS = 30;
// Background parsing: slices of this length, with the view brought up to date at most this often,
// or after every slice while the part not parsed yet is within this distance of the visible part.
const SLICE_MS = 12;
const COMMIT_MS = 400;
const FILL_PX = 600;
const HIGHLIGHT_WAIT_MS = 16;
const HIGHLIGHT_WAIT_MAX_MS = 1500;
// Height reserved for text not parsed yet, per character.
const PENDING_PX_PER_CHAR = 0.35;

// A semantic block is a function of the nodes it covers and of a directive forcing it.
const sameBlock = (a: { hit: SemanticHit; covered: RootContent[] }, b: { hit: SemanticHit; covered: RootContent[] }) =>
  a.hit.kind === b.hit.kind &&
  a.hit.forced === b.hit.forced &&
  a.hit.confidence === b.hit.confidence &&
  a.covered.length === b.covered.length &&
  a.covered.every((node, i) => node === b.covered[i]);

const SemanticItem = memo(function SemanticItem({ hit }: { hit: SemanticHit; covered: RootContent[] }) {
  return <SemanticBlockView hit={hit} />;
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
            <SemanticItem key={item.key} hit={item.hit} covered={item.covered} />
          ),
        )}
      </div>
    );
  },
  (a, b) => a.items.length === b.items.length && a.items.every((item, i) => sameItem(item, b.items[i])),
);

/**
 * Parses the source progressively; returns the current view, a way to finish the parse now and one
 * to parse on through a source line now.
 */
function useProgressiveDocument(
  source: string,
  store: RenderStore,
  pending: React.RefObject<HTMLElement | null>,
): { view: DocumentView; complete: boolean; finish: () => void; finishParse: () => void; reach: (line: number) => void } {
  // An edited text starts from the document before the edit, whose unchanged chunks it keeps.
  const last = useRef<BlockDocument | undefined>(undefined);
  const doc = useMemo(() => {
    const next = new BlockDocument(source, last.current);
    next.advance(last.current ? EDIT_MS : FIRST_MS, FIRST_CHARS, FIRST_LINES);
    return next;
  }, [source]);
  last.current = doc;
  const [version, setVersion] = useState(0);
  const previous = useRef<DocumentView | undefined>(undefined);
  const view = useMemo(() => {
    void version;
    return buildDocumentView(doc, previous.current);
  }, [doc, version]);
  previous.current = view;

  useEffect(() => {
    if (doc.complete) return;
    let timer = 0;
    let lastCommit = performance.now();
    // The window is still to be filled while the placeholder for the rest shows in it or near it.
    const filling = () => {
      const element = pending.current;
      const scroller = scrollerOf(element);
      if (!element || !scroller || scroller.clientHeight === 0) return false;
      return element.getBoundingClientRect().top - scroller.getBoundingClientRect().bottom < FILL_PX;
    };
    // Since when the parse has been waiting for the colours of code near the view.
    let waitingSince = Number.POSITIVE_INFINITY;
    const tick = () => {
      waitingSince = Math.min(waitingSince, performance.now());
      // Code near the visible part is coloured before the parse goes on (for a while at most).
      if (highlightsPending() && performance.now() - waitingSince < HIGHLIGHT_WAIT_MAX_MS) {
        timer = window.setTimeout(tick, HIGHLIGHT_WAIT_MS);
        return;
      }
      waitingSince = Number.POSITIVE_INFINITY;
      const done = doc.advance(SLICE_MS);
      if (done || performance.now() - lastCommit >= COMMIT_MS || filling()) {
        lastCommit = performance.now();
        startTransition(() => setVersion((v) => v + 1));
      }
      if (!done) schedule();
    };
    // One slice after each frame, starting after the first paint of what is already there.
    let frame = 0;
    const schedule = () => {
      frame = requestAnimationFrame(() => {
        timer = window.setTimeout(tick, 0);
      });
    };
    schedule();
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [doc, pending]);

  const finish = useCallback(() => {
    if (doc.complete && view.pendingChars === 0 && store.state.all) return;
    doc.advance(Number.POSITIVE_INFINITY);
    flushSync(() => {
      store.state = { ...store.state, all: true };
      store.notify();
      setVersion((v) => v + 1);
    });
  }, [doc, view, store]);

  // The whole document parsed and in the page, leaving what is built on approach for later.
  const finishParse = useCallback(() => {
    if (doc.complete && view.pendingChars === 0) return;
    doc.advance(Number.POSITIVE_INFINITY);
    flushSync(() => setVersion((v) => v + 1));
  }, [doc, view]);

  const reach = useCallback(
    (line: number) => {
      if (doc.complete || !doc.advanceThrough(line)) return;
      flushSync(() => setVersion((v) => v + 1));
    },
    [doc],
  );

  return { view, complete: doc.complete && view.pendingChars === 0, finish, finishParse, reach };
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

/** Follows an in-page link whose target may not be added yet. */
function jumpTo(event: MouseEvent, href: string, finish: () => void): void {
  const id = decodeURIComponent(href.slice(1));
  if (!id || document.getElementById(id)) return;
  event.preventDefault();
  finish();
  document.getElementById(id)?.scrollIntoView();
}

function Outline({
  headings,
  article,
  finish,
}: {
  headings: HeadingEntry[];
  article: React.RefObject<HTMLElement | null>;
  finish: () => void;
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
                jumpTo(event, `#${entry.id}`, finish);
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
  const pending = useRef<HTMLDivElement>(null);
  const { view, complete, finish, finishParse, reach } = useProgressiveDocument(source, store, pending);
  const finishRef = useRef(finish);
  finishRef.current = finish;
  const finishParseRef = useRef(finishParse);
  finishParseRef.current = finishParse;
  const reachRef = useRef(reach);
  reachRef.current = reach;
  const completeRef = useRef(complete);
  completeRef.current = complete;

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
  useEffect(() => {
    if (!onPreviewLineChange) return;
    const scroller = scrollerOf(article.current);
    if (!scroller) return;
    let frame = 0;
    const evaluate = () => {
      frame = 0;
      const root = article.current;
      if (!root) return;
      const line = visibleLine(root, scroller, completeRef.current);
      if (line === null || line === reported.current) return;
      reported.current = line;
      onPreviewLineChange(line);
    };
    const onScroll = () => {
      if (!frame) frame = requestAnimationFrame(evaluate);
    };
    scroller.addEventListener('scroll', onScroll, { passive: true });
    evaluate();
    return () => {
      scroller.removeEventListener('scroll', onScroll);
      if (frame) cancelAnimationFrame(frame);
    };
  }, [onPreviewLineChange, view.items]);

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
    if (anchor && !complete) jumpTo(event, anchor.getAttribute('href')!, finish);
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
      <div className="pk-md-preview">
        {view.headings.length >= 2 && <Outline headings={view.headings} article={article} finish={finish} />}
        <article ref={article} className="reading pk-md-article" onClick={onClick} data-pk-complete={complete ? '' : undefined}>
          {view.sections.map((items) => (
            <Section key={items[0].key} items={items} />
          ))}
          {!complete && <div ref={pending} className="pk-md-pending" aria-hidden="true" style={{ height: Math.round(view.pendingChars * PENDING_PX_PER_CHAR) }} />}
          {complete && <NotesSection />}
        </article>
        <button type="button" className="pk-md-top" title="Back to top" aria-label="Back to top" onClick={backToTop}>
          ↑
        </button>
      </div>
    </RenderContext.Provider>
  );
});

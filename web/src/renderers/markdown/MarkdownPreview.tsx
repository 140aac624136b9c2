/// The reading view of a Markdown document: debounced rendering, outline, back to top, select-all
/// scoped to the article, and the preview's find provider.
import { useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { NotesSection, PlainRun, RenderContext, type RenderContextValue } from './MarkdownRenderer';
import { buildFootnotes, buildSlugMap, headingEntries, parseMarkdown, type HeadingEntry } from './parse';
import { clearHighlights, collectTextNodes, findMatches, offsetToNode, setHighlights, type Match, type SearchProvider } from './previewFind';
import { SemanticBlockView } from './SemanticBlockView';
import { splitSemanticBlocks } from './semanticBlocks';
import { useDebouncedValue } from './useDebouncedValue';
import './markdown.css';

export interface MarkdownPreviewProps {
  source: string;
  registerSearchProvider?: (provider: SearchProvider | null) => void;
  documentPath?: string | null;
  onOpenPath?: ((path: string) => void) | null;
  onSourceJump?: (line: number) => void;
  onPreviewLineChange?: (line: number) => void;
}

function scrollerOf(element: Element | null): HTMLElement | null {
  return (element?.closest('[data-document-scroll]') as HTMLElement | null) ?? null;
}

function anchorLine(element: Element | null): number | null {
  const value = Number(element?.getAttribute('data-md-line'));
  return Number.isFinite(value) && value > 0 ? value : null;
}

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (/^(?:INPUT|TEXTAREA|SELECT)$/.test(target.tagName)) return true;
  const owner = target.closest('[contenteditable]');
  if (!owner) return false;
  const value = owner.getAttribute('contenteditable');
  return value === '' || value === 'true' || value === 'plaintext-only';
}

function Outline({ headings, article }: { headings: HeadingEntry[]; article: React.RefObject<HTMLElement | null> }) {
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
              onClick={() => setOpen(false)}
            >
              {entry.text}
            </a>
          ))}
        </nav>
      )}
    </div>
  );
}

export default function MarkdownPreview(props: MarkdownPreviewProps) {
  const { registerSearchProvider, documentPath, onOpenPath, onSourceJump, onPreviewLineChange } = props;
  const source = useDebouncedValue(props.source, 150);
  const article = useRef<HTMLElement>(null);

  const rendered = useMemo(() => {
    const tree = parseMarkdown(source);
    const slugs = buildSlugMap(tree);
    const headings = headingEntries(tree, slugs);
    return { slugs, headings, footnotes: buildFootnotes(tree), blocks: splitSemanticBlocks(tree.children) };
  }, [source]);

  const context = useMemo<RenderContextValue>(
    () => ({
      footnotes: rendered.footnotes,
      slugs: rendered.slugs,
      headings: rendered.headings,
      link: { documentPath, onOpenPath },
    }),
    [rendered, documentPath, onOpenPath],
  );

  // Find provider.
  const search = useRef<{ query: string; matches: Match[]; active: number }>({ query: '', matches: [], active: -1 });
  useEffect(() => {
    if (!registerSearchProvider) return;
    const paint = () => {
      const root = article.current;
      const { matches, active } = search.current;
      if (!root || matches.length === 0) {
        clearHighlights();
        return;
      }
      const entries = collectTextNodes(root);
      if (entries.length === 0) return;
      const ranges = matches.map((match) => {
        const range = document.createRange();
        const a = offsetToNode(entries, match.start);
        const b = offsetToNode(entries, match.end);
        range.setStart(a.node, a.offset);
        range.setEnd(b.node, b.offset);
        return range;
      });
      setHighlights(ranges, active);
    };
    const result = () => ({ count: search.current.matches.length, activeIndex: search.current.active });
    const step = (delta: number) => {
      const count = search.current.matches.length;
      search.current.active = count === 0 ? -1 : (((search.current.active + delta) % count) + count) % count;
      paint();
      return result();
    };
    const provider: SearchProvider = {
      kind: 'markdown-preview',
      canReplace: false,
      supportsMatchCase: true,
      supportsWholeWord: true,
      find(query, options) {
        search.current.query = query;
        const root = article.current;
        if (!root || !query) {
          search.current.matches = [];
          search.current.active = -1;
          paint();
          return result();
        }
        const entries = collectTextNodes(root);
        const text = entries.map((entry) => entry.node.data).join('');
        search.current.matches = findMatches(text, query, options);
        search.current.active = search.current.matches.length > 0 ? 0 : -1;
        paint();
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
    return () => registerSearchProvider(null);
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
        selection?.selectAllChildren(root);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  // Report the first visible line while someone listens.
  useEffect(() => {
    if (!onPreviewLineChange) return;
    const scroller = scrollerOf(article.current);
    if (!scroller) return;
    let frame = 0;
    const evaluate = () => {
      frame = 0;
      const anchors = article.current?.querySelectorAll('[data-md-line]') ?? [];
      if (anchors.length === 0) return;
      const limit = scroller.getBoundingClientRect().top + 24;
      let target: Element = anchors[0];
      for (const anchor of anchors) {
        if (anchor.getBoundingClientRect().bottom >= limit) {
          target = anchor;
          break;
        }
      }
      const line = anchorLine(target);
      if (line !== null) onPreviewLineChange(line);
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
  }, [onPreviewLineChange, rendered.blocks]);

  const onClick = (event: MouseEvent) => {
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
    <RenderContext.Provider value={context}>
      <div className="pk-md-preview">
        {rendered.headings.length >= 2 && <Outline headings={rendered.headings} article={article} />}
        <article ref={article} className="reading pk-md-article" onClick={onClick}>
          {rendered.blocks.map((block, index) =>
            block.kind === 'plain' ? (
              <PlainRun key={index} nodes={block.nodes} />
            ) : (
              <SemanticBlockView key={index} hit={block.hit} />
            ),
          )}
          <NotesSection />
        </article>
        <button type="button" className="pk-md-top" title="Back to top" aria-label="Back to top" onClick={backToTop}>
          ↑
        </button>
      </div>
    </RenderContext.Provider>
  );
}

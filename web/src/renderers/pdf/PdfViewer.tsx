/// The PDF viewer: the document as one column of pages, drawn only near the visible area, with
/// a toolbar (pages, zoom, fit, rotation), a side panel, a password prompt and a find provider.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { SearchProvider } from '../../find/types';
import { openAddress } from '../../model/openAddress';
import { ToolbarButton, ToolbarGroup, ToolbarSeparator } from '../../views/kit/toolbar';
import { PasswordDialog } from './PasswordDialog';
import { PdfFind } from './pdfFind';
import { openDocument, PasswordCancelled, type PasswordReason, type PDFDocumentProxy } from './pdfjs';
import { forgetDocument, shareDocument, sharePassword } from './openDocuments';
import { isCancellation, renderPage, type PageLink, type PageRender } from './pageRender';
import { destinationPage, OutlinePanel, readPanel, storePanel, ThumbnailPanel, type OutlineNode, type PanelKind } from './SidePanel';
import {
  fitZoom,
  initialViewOf,
  rotated,
  stepZoom,
  turn,
  typedPage,
  typedZoom,
  WHEEL_STEP,
  ZOOM_STEP,
  type FitMode,
  type Rotation,
  type Size,
  type ViewRecord,
} from './viewMath';
import './pdf.css';

export interface PdfViewerProps {
  url?: string;
  active: boolean;
  initialView?: unknown;
  onViewState?: (view: ViewRecord) => void;
  registerSearchProvider?: (provider: SearchProvider | null) => void;
  /** The find bar, placed at the top right of the page area. */
  findBar?: ReactNode;
}

const PAGE_GAP = 16;
const SHAKE_MS = 360;

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable;
}

export default function PdfViewer({ url, active, initialView, onViewState, registerSearchProvider, findBar }: PdfViewerProps) {
  const [doc, setDoc] = useState<PDFDocumentProxy | null>(null);
  const [pageCount, setPageCount] = useState(0);
  const [base, setBase] = useState<Size | null>(null);
  const [measured, setMeasured] = useState<ReadonlyMap<number, Size>>(() => new Map());
  const [zoom, setZoom] = useState(1);
  const [fit, setFit] = useState<FitMode>('width');
  const [rotation, setRotation] = useState<Rotation>(0);
  const [current, setCurrent] = useState(1);
  const [typedPageText, setTypedPageText] = useState<string | null>(null);
  const [typedZoomText, setTypedZoomText] = useState<string | null>(null);
  const [shaking, setShaking] = useState(false);
  const [panel, setPanel] = useState<PanelKind | null>(readPanel);
  const [outline, setOutline] = useState<OutlineNode[]>([]);
  const [pageErrors, setPageErrors] = useState<ReadonlyMap<number, string>>(() => new Map());
  const [password, setPassword] = useState<{ reason: PasswordReason; id: number } | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [reporting, setReporting] = useState(false);

  const areaRef = useRef<HTMLDivElement>(null);
  const renders = useRef(new Map<number, PageRender>());
  const answerRef = useRef<((password: string | null) => void) | null>(null);
  const initialRef = useRef(initialView);
  initialRef.current = initialView;
  const docRef = useRef(doc);
  docRef.current = doc;
  const countRef = useRef(pageCount);
  countRef.current = pageCount;
  // Scroll events caused by going to a page do not move the current page elsewhere.
  const quietUntil = useRef(0);
  const pendingMeasures = useRef(new Map<number, Size>());
  const measureFrame = useRef(0);

  const pageElement = useCallback((n: number) => areaRef.current?.querySelector<HTMLElement>(`.pk-pdf-page[data-page="${n}"]`) ?? null, []);

  const goToPage = useCallback(
    (n: number) => {
      const count = countRef.current;
      if (count < 1) return;
      const page = Math.min(count, Math.max(1, Math.round(n)));
      const area = areaRef.current;
      const el = pageElement(page);
      if (area && el) {
        quietUntil.current = performance.now() + 150;
        area.scrollTop = el.offsetTop;
      }
      setCurrent(page);
    },
    [pageElement],
  );

  // A place in the document (an outline entry's or a link's) scrolls to its page, unless another
  // document has come in meanwhile.
  const goToDestination = useCallback(
    (dest: OutlineNode['dest']) => {
      const doc = docRef.current;
      if (!doc || !dest) return;
      void destinationPage(doc, dest).then((page) => {
        if (page !== null && docRef.current === doc) goToPage(page);
      });
    },
    [goToPage],
  );

  // A web address opens in a tab of its own, a mail address in the desktop's mail program.
  const followLink = useCallback(
    (target: PageLink) => {
      if (!('url' in target)) {
        goToDestination(target.dest);
        return;
      }
      void openAddress(target.url).catch(() => {});
    },
    [goToDestination],
  );

  const finder = useMemo(
    () => new PdfFind({ doc: () => docRef.current, area: () => areaRef.current, pageElement, goToPage }),
    [pageElement, goToPage],
  );

  const cancelAll = useCallback(() => {
    for (const render of renders.current.values()) render.cancel();
    renders.current.clear();
  }, []);

  // ---- loading ---------------------------------------------------------------------------
  useEffect(() => {
    setDoc(null);
    setPageCount(0);
    setBase(null);
    setMeasured(new Map());
    setPageErrors(new Map());
    setOutline([]);
    setPassword(null);
    setLoadError(null);
    setCurrent(1);
    setReporting(false);
    finder.reset();
    if (!url) return;
    let live = true;
    let failed = false;
    const fail = (error: unknown) => {
      if (!live || failed) return;
      if (error instanceof DOMException && error.name === 'AbortError') return;
      failed = true;
      setPassword(null);
      answerRef.current = null;
      setLoadError(error instanceof PasswordCancelled ? error.message : error instanceof Error ? error.message : String(error));
    };
    const opening = openDocument(
      url,
      (reason, answer) => {
        if (!live) return;
        answerRef.current = answer;
        setPassword((old) => ({ reason, id: (old?.id ?? 0) + 1 }));
      },
      fail,
    );
    opening.task
      .then((task) => task.promise)
      .then(async (loaded) => {
        if (!live) return;
        setPassword(null);
        setDoc(loaded);
        // Printing draws its pages from this document.
        shareDocument(url, loaded);
        setPageCount(loaded.numPages);
        loaded.getOutline().then(
          (tree) => live && setOutline((tree ?? []) as OutlineNode[]),
          () => live && setOutline([]),
        );
        const first = await loaded.getPage(1);
        if (!live) return;
        const view = first.getViewport({ scale: 1 });
        const start = initialViewOf(initialRef.current);
        setRotation(start.rotation);
        setFit(start.fit);
        if (start.zoom !== null) setZoom(start.zoom);
        setBase({ w: view.width, h: view.height });
      })
      .catch(fail);
    return () => {
      live = false;
      forgetDocument(url);
      opening.cancel();
      cancelAll();
      answerRef.current = null;
    };
  }, [url, finder, cancelAll]);

  useEffect(() => {
    registerSearchProvider?.(finder.provider);
    return () => registerSearchProvider?.(null);
  }, [registerSearchProvider, finder]);

  // ---- lazy rendering ----------------------------------------------------------------------
  const flushMeasures = useCallback(() => {
    measureFrame.current = 0;
    const pending = pendingMeasures.current;
    if (!pending.size) return;
    pendingMeasures.current = new Map();
    setMeasured((old) => {
      let next: Map<number, Size> | null = null;
      for (const [n, size] of pending) {
        const known = old.get(n);
        if (known && Math.abs(known.w - size.w) < 0.5 && Math.abs(known.h - size.h) < 0.5) continue;
        next ??= new Map(old);
        next.set(n, size);
      }
      return next ?? old;
    });
  }, []);

  useEffect(() => {
    const area = areaRef.current;
    if (!doc || !base || !area || pageCount < 1) return;
    const start = (n: number, el: HTMLElement) => {
      if (renders.current.has(n)) return;
      const slot = el.querySelector<HTMLElement>('.pk-pdf-slot');
      if (!slot) return;
      const render = renderPage({
        doc,
        pageNumber: n,
        zoom,
        rotation,
        slot,
        onMeasured: (page, size) => {
          pendingMeasures.current.set(page, size);
          if (!measureFrame.current) measureFrame.current = requestAnimationFrame(flushMeasures);
        },
        onTextLayer: (page, layer) => finder.markNewLayer(page, layer),
        onLink: followLink,
      });
      renders.current.set(n, render);
      render.done.then(
        () =>
          setPageErrors((old) => {
            if (!old.has(n)) return old;
            const next = new Map(old);
            next.delete(n);
            return next;
          }),
        (error: unknown) => {
          if (isCancellation(error) || renders.current.get(n) !== render) return;
          const message = error instanceof Error ? error.message : String(error);
          setPageErrors((old) => new Map(old).set(n, `Page ${n} render error: ${message}`));
        },
      );
    };
    const stop = (n: number) => {
      renders.current.get(n)?.cancel();
      renders.current.delete(n);
    };
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const el = entry.target as HTMLElement;
          const n = Number(el.dataset.page);
          if (entry.isIntersecting) start(n, el);
          else stop(n);
        }
      },
      { root: area, rootMargin: '150% 0px' },
    );
    area.querySelectorAll('.pk-pdf-page').forEach((el) => observer.observe(el));
    return () => {
      observer.disconnect();
      cancelAll();
    };
  }, [doc, base, zoom, pageCount, rotation, finder, cancelAll, flushMeasures, followLink]);

  useEffect(() => () => cancelAnimationFrame(measureFrame.current), []);

  // Measured sizes belong to one rotation.
  useEffect(() => {
    pendingMeasures.current.clear();
    setMeasured(new Map());
  }, [rotation]);

  // ---- current page --------------------------------------------------------------------------
  const evaluateCurrent = useCallback(() => {
    const area = areaRef.current;
    if (!area) return;
    const pages = area.querySelectorAll<HTMLElement>('.pk-pdf-page');
    if (!pages.length) return;
    const top = area.scrollTop;
    const bottom = top + area.clientHeight;
    const centre = (top + bottom) / 2;
    // The pages are in order: find the first one that reaches the visible area by halving.
    let lo = 0;
    let hi = pages.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      const el = pages[mid]!;
      if (el.offsetTop + el.offsetHeight < top) lo = mid + 1;
      else hi = mid;
    }
    let best = -1;
    let bestDistance = Infinity;
    for (let i = lo; i < pages.length; i++) {
      const el = pages[i]!;
      if (el.offsetTop > bottom) break;
      const distance = Math.abs(el.offsetTop + el.offsetHeight / 2 - centre);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = Number(el.dataset.page);
      }
    }
    if (best > 0) setCurrent(best);
  }, []);

  useEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    let frame = 0;
    const onScroll = () => {
      if (performance.now() < quietUntil.current) return;
      if (!frame) {
        frame = requestAnimationFrame(() => {
          frame = 0;
          evaluateCurrent();
        });
      }
    };
    area.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      area.removeEventListener('scroll', onScroll);
      cancelAnimationFrame(frame);
    };
  }, [evaluateCurrent]);

  // ---- initial page, then view reporting ------------------------------------------------------
  const restoredFor = useRef<PDFDocumentProxy | null>(null);
  useEffect(() => {
    if (!doc || !base || restoredFor.current === doc) return;
    restoredFor.current = doc;
    const target = Math.min(initialViewOf(initialRef.current).page, doc.numPages);
    let frame = 0;
    let tries = 0;
    const attempt = () => {
      if (target > 1) {
        if (!pageElement(target) && tries++ < 30) {
          frame = requestAnimationFrame(attempt);
          return;
        }
        goToPage(target);
      } else evaluateCurrent();
      setReporting(true);
    };
    frame = requestAnimationFrame(attempt);
    return () => cancelAnimationFrame(frame);
  }, [doc, base, pageElement, goToPage, evaluateCurrent]);

  const viewStateRef = useRef(onViewState);
  viewStateRef.current = onViewState;
  useEffect(() => {
    if (reporting) viewStateRef.current?.({ page: current, scale: zoom, fit, rotation });
  }, [reporting, current, zoom, fit, rotation]);

  // ---- fit -----------------------------------------------------------------------------------
  useLayoutEffect(() => {
    const area = areaRef.current;
    if (!area || !base || !fit) return;
    const apply = () => {
      if (area.clientWidth === 0 && area.clientHeight === 0) return;
      setZoom(fitZoom(fit, { w: area.clientWidth, h: area.clientHeight }, base, rotation));
    };
    apply();
    const observer = new ResizeObserver(apply);
    observer.observe(area);
    return () => observer.disconnect();
  }, [base, fit, rotation]);

  const zoomBy = useCallback((step: number) => {
    setFit(null);
    setZoom((z) => stepZoom(z, step));
  }, []);

  // ---- keys and wheel ------------------------------------------------------------------------
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || isEditable(event.target)) return;
      const area = areaRef.current;
      if ((event.key === 'Home' || event.key === 'End') && !event.ctrlKey && !event.metaKey && !event.altKey) {
        if (!area || document.activeElement !== area) return;
        event.preventDefault();
        goToPage(event.key === 'Home' ? 1 : countRef.current);
        return;
      }
      if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
      let act: (() => void) | null = null;
      if (event.key === '=' || event.key === '+') act = () => zoomBy(ZOOM_STEP);
      else if (event.key === '-') act = () => zoomBy(-ZOOM_STEP);
      else if (event.key === '0') act = () => setFit('width');
      if (!act) return;
      // Ahead of the window's own shortcuts (Ctrl+0 resets the text size elsewhere).
      event.preventDefault();
      event.stopImmediatePropagation();
      act();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [active, goToPage, zoomBy]);

  useEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey && !event.metaKey) return;
      event.preventDefault();
      event.stopPropagation();
      if (event.deltaY !== 0) zoomBy(event.deltaY < 0 ? WHEEL_STEP : -WHEEL_STEP);
    };
    area.addEventListener('wheel', onWheel, { passive: false });
    return () => area.removeEventListener('wheel', onWheel);
  }, [zoomBy]);

  // ---- toolbar -------------------------------------------------------------------------------
  const typedPageRef = useRef<string | null>(null);
  const commitPage = () => {
    const text = typedPageRef.current;
    typedPageRef.current = null;
    setTypedPageText(null);
    if (text === null) return;
    const page = typedPage(text, pageCount);
    if (page === null) {
      setShaking(true);
      window.setTimeout(() => setShaking(false), SHAKE_MS);
    } else goToPage(page);
  };
  const typedZoomRef = useRef<string | null>(null);
  const commitZoom = () => {
    const text = typedZoomRef.current;
    typedZoomRef.current = null;
    setTypedZoomText(null);
    if (text === null) return;
    const value = typedZoom(text);
    if (value === null) return;
    setFit(null);
    setZoom(value);
  };

  const togglePanel = (kind: PanelKind) => {
    const next = panel === kind ? null : kind;
    setPanel(next);
    storePanel(next);
  };

  const chooseOutline = (node: OutlineNode) => goToDestination(node.dest);

  if (!url) return <div className="pk-pdf-message">Open via the desktop app.</div>;
  if (loadError !== null)
    return (
      <div className="pk-pdf-message is-error" role="alert">
        {`PDF error: ${loadError}`}
      </div>
    );

  const hasOutline = outline.length > 0;
  const unit = base ? rotated(base, rotation) : null;
  const placeholders = [];
  if (unit) {
    for (let n = 1; n <= pageCount; n++) {
      const size = measured.get(n) ?? unit;
      const error = pageErrors.get(n);
      placeholders.push(
        <div key={n} className="pk-pdf-page" data-page={n} style={{ width: Math.floor(size.w * zoom), height: Math.floor(size.h * zoom) }}>
          <div className="pk-pdf-slot" />
          {error && <div className="pk-pdf-page-error">{error}</div>}
        </div>,
      );
    }
  }

  return (
    <div className="pk-pdf" data-pk-pdf-pages={pageCount} data-pk-pdf-current={current}>
      <div className="pk-toolbar pk-pdf-toolbar" role="toolbar" aria-label="PDF toolbar">
        <ToolbarGroup label="Navigation">
          <ToolbarButton label="Page thumbnails" tooltip="Page thumbnails" active={panel === 'thumbs'} width={52} onAct={() => togglePanel('thumbs')}>
            pages
          </ToolbarButton>
          <ToolbarButton
            label={hasOutline ? 'Outline bookmarks' : 'No outline in this PDF'}
            tooltip={hasOutline ? 'Outline (bookmarks)' : 'No outline in this PDF'}
            active={panel === 'outline'}
            disabled={!hasOutline}
            width={60}
            onAct={() => togglePanel('outline')}
          >
            outline
          </ToolbarButton>
          <ToolbarSeparator />
          <input
            className={`pk-input pk-pdf-page-input${shaking ? ' is-shaking' : ''}`}
            aria-label="Page number"
            inputMode="numeric"
            value={typedPageText ?? String(current)}
            onChange={(event) => {
              typedPageRef.current = event.target.value;
              setTypedPageText(event.target.value);
            }}
            onKeyDown={(event) => {
              if (event.key !== 'Enter') return;
              event.preventDefault();
              commitPage();
              event.currentTarget.blur();
            }}
            onBlur={commitPage}
          />
          <span className="pk-pdf-count">{`/ ${pageCount > 0 ? pageCount : '…'}`}</span>
        </ToolbarGroup>
        <span className="pk-pdf-toolbar-gap" />
        <ToolbarGroup label="Zoom">
          <ToolbarButton label="Zoom out" onAct={() => zoomBy(-ZOOM_STEP)}>
            −
          </ToolbarButton>
          <ToolbarButton label="Zoom in" onAct={() => zoomBy(ZOOM_STEP)}>
            +
          </ToolbarButton>
          <input
            className="pk-input pk-pdf-zoom-input"
            aria-label="Zoom percentage"
            inputMode="numeric"
            value={typedZoomText ?? String(Math.round(zoom * 100))}
            onChange={(event) => {
              typedZoomRef.current = event.target.value;
              setTypedZoomText(event.target.value);
            }}
            onKeyDown={(event) => {
              if (event.key !== 'Enter') return;
              event.preventDefault();
              commitZoom();
              event.currentTarget.blur();
            }}
            onBlur={commitZoom}
          />
          <span className="pk-pdf-count">%</span>
          <ToolbarSeparator />
          <ToolbarButton label="fit width" tooltip="Fit to width" active={fit === 'width'} width={64} onAct={() => setFit('width')} />
          <ToolbarButton label="fit page" tooltip="Fit full page" active={fit === 'page'} width={60} onAct={() => setFit('page')} />
          <ToolbarSeparator />
          <ToolbarButton label="Rotate left" onAct={() => setRotation((r) => turn(r, -90))}>
            ↺
          </ToolbarButton>
          <ToolbarButton label="Rotate right" onAct={() => setRotation((r) => turn(r, 90))}>
            ↻
          </ToolbarButton>
        </ToolbarGroup>
      </div>
      <div className="pk-pdf-body">
        {panel === 'outline' && hasOutline && <OutlinePanel outline={outline} onChoose={chooseOutline} />}
        {panel === 'thumbs' && doc && <ThumbnailPanel doc={doc} pageCount={pageCount} current={current} rotation={rotation} onChoose={goToPage} />}
        <div ref={areaRef} className="pk-pdf-area" tabIndex={0} aria-label="PDF pages">
          <div className="pk-pdf-column" style={{ gap: PAGE_GAP }}>
            {placeholders}
          </div>
        </div>
        {findBar && <div className="pk-pdf-find">{findBar}</div>}
      </div>
      {password && (
        <PasswordDialog
          key={password.id}
          reason={password.reason}
          onSubmit={(value) => {
            const answer = answerRef.current;
            setPassword(null);
            if (url) sharePassword(url, value);
            answer?.(value);
          }}
          onCancel={() => {
            const answer = answerRef.current;
            answerRef.current = null;
            setPassword(null);
            answer?.(null);
          }}
        />
      )}
    </div>
  );
}

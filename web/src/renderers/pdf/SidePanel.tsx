/// The side panel: the document's outline as a tree, or page thumbnails drawn while near view.
import { useEffect, useRef, useState } from 'react';
import type { PDFDocumentProxy } from './pdfjs';
import { normaliseAngle, outputScale } from './viewMath';

export type PanelKind = 'outline' | 'thumbs';
export const PANEL_KEY = 'pk.pdf.panel';

export function readPanel(): PanelKind | null {
  try {
    const value = window.localStorage.getItem(PANEL_KEY);
    return value === 'outline' || value === 'thumbs' ? value : null;
  } catch {
    return null;
  }
}

export function storePanel(panel: PanelKind | null): void {
  try {
    if (panel) window.localStorage.setItem(PANEL_KEY, panel);
    else window.localStorage.removeItem(PANEL_KEY);
  } catch {
    // Storage may be unavailable; the choice then lasts for this viewer only.
  }
}

export interface OutlineNode {
  title: string;
  bold?: boolean;
  italic?: boolean;
  dest: string | unknown[] | null;
  items: OutlineNode[];
}

/** The page an outline destination names, or null when it cannot be resolved. */
export async function destinationPage(doc: PDFDocumentProxy, dest: OutlineNode['dest']): Promise<number | null> {
  try {
    const explicit = typeof dest === 'string' ? await doc.getDestination(dest) : dest;
    if (!Array.isArray(explicit) || explicit.length === 0) return null;
    const target = explicit[0] as unknown;
    if (typeof target === 'number' && Number.isInteger(target)) return target + 1;
    if (target && typeof target === 'object') return (await doc.getPageIndex(target as { num: number; gen: number })) + 1;
    return null;
  } catch {
    return null;
  }
}

function OutlineItem({ node, depth, onChoose }: { node: OutlineNode; depth: number; onChoose: (node: OutlineNode) => void }) {
  const [open, setOpen] = useState(true);
  const hasChildren = node.items.length > 0;
  const title = node.title || 'Untitled';
  return (
    <li role="treeitem" aria-expanded={hasChildren ? open : undefined}>
      <div className="pk-pdf-outline-row">
        {hasChildren ? (
          <button
            type="button"
            className="pk-pdf-outline-toggle"
            aria-label={open ? 'Collapse outline section' : 'Expand outline section'}
            data-pk-tip={open ? 'Collapse outline section' : 'Expand outline section'}
            style={{ marginLeft: depth * 12 }}
            onClick={() => setOpen(!open)}
          >
            {open ? '▾' : '▸'}
          </button>
        ) : (
          <span className="pk-pdf-outline-toggle is-leaf" style={{ marginLeft: depth * 12 }} />
        )}
        <button
          type="button"
          className="pk-pdf-outline-title"
          title={title}
          disabled={!node.dest}
          style={{ paddingLeft: 4, fontWeight: node.bold ? 700 : undefined, fontStyle: node.italic ? 'italic' : undefined }}
          onClick={() => onChoose(node)}
        >
          {title}
        </button>
      </div>
      {hasChildren && open && (
        <ul role="group">
          {node.items.map((child, i) => (
            <OutlineItem key={i} node={child} depth={depth + 1} onChoose={onChoose} />
          ))}
        </ul>
      )}
    </li>
  );
}

export function OutlinePanel({ outline, onChoose }: { outline: OutlineNode[]; onChoose: (node: OutlineNode) => void }) {
  return (
    <nav className="pk-pdf-panel is-outline" aria-label="Outline">
      <ul role="tree" aria-label="Outline">
        {outline.map((node, i) => (
          <OutlineItem key={i} node={node} depth={0} onChoose={onChoose} />
        ))}
      </ul>
    </nav>
  );
}

const THUMB_WIDTH = 130;

export function ThumbnailPanel({ doc, pageCount, current, rotation, onChoose }: { doc: PDFDocumentProxy; pageCount: number; current: number; rotation: number; onChoose: (page: number) => void }) {
  const panelRef = useRef<HTMLDivElement>(null);

  // Draw thumbnails within 200 px of the visible part; drop them when they leave.
  useEffect(() => {
    const panel = panelRef.current;
    if (!panel) return;
    const live = new Map<number, { cancelled: boolean }>();
    const drop = (n: number, frame: HTMLElement) => {
      const job = live.get(n);
      if (job) job.cancelled = true;
      live.delete(n);
      frame.replaceChildren();
    };
    const draw = async (n: number, frame: HTMLElement) => {
      const job = { cancelled: false };
      live.set(n, job);
      try {
        const page = await doc.getPage(n);
        const angle = normaliseAngle(page.rotate + rotation);
        const unit = page.getViewport({ scale: 1, rotation: angle });
        const viewport = page.getViewport({ scale: THUMB_WIDTH / unit.width, rotation: angle });
        const scale = outputScale(viewport.width, viewport.height, window.devicePixelRatio);
        const canvas = document.createElement('canvas');
        canvas.width = Math.max(1, Math.floor(viewport.width * scale));
        canvas.height = Math.max(1, Math.floor(viewport.height * scale));
        canvas.style.width = `${THUMB_WIDTH}px`;
        canvas.style.height = `${Math.floor(viewport.height)}px`;
        await page.render({ canvas, canvasContext: canvas.getContext('2d')!, viewport, transform: scale !== 1 ? [scale, 0, 0, scale, 0, 0] : undefined }).promise;
        // Finished after it left the zone or after the panel was rebuilt: thrown away.
        if (job.cancelled || live.get(n) !== job) return;
        frame.replaceChildren(canvas);
      } catch {
        if (live.get(n) === job) live.delete(n);
      }
    };
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const frame = entry.target as HTMLElement;
          const n = Number(frame.dataset.thumb);
          if (entry.isIntersecting) {
            if (!live.has(n)) void draw(n, frame);
          } else drop(n, frame);
        }
      },
      { root: panel, rootMargin: '200px 0px' },
    );
    panel.querySelectorAll('[data-thumb]').forEach((el) => observer.observe(el));
    return () => {
      observer.disconnect();
      panel.querySelectorAll<HTMLElement>('[data-thumb]').forEach((el) => drop(Number(el.dataset.thumb), el));
    };
  }, [doc, pageCount, rotation]);

  useEffect(() => {
    panelRef.current?.querySelector(`[data-thumb-page="${current}"]`)?.scrollIntoView?.({ block: 'nearest' });
  }, [current]);

  const pages = [];
  for (let n = 1; n <= pageCount; n++) {
    pages.push(
      <button
        key={n}
        type="button"
        className={`pk-pdf-thumb${n === current ? ' is-current' : ''}`}
        data-thumb-page={n}
        title={`Page ${n}`}
        aria-current={n === current ? 'page' : undefined}
        onClick={() => onChoose(n)}
      >
        <span className="pk-pdf-thumb-frame" data-thumb={n} />
        <span className="pk-pdf-thumb-number">{n}</span>
      </button>,
    );
  }
  return (
    <div ref={panelRef} className="pk-pdf-panel is-thumbs" aria-label="Page thumbnails">
      {pages}
    </div>
  );
}

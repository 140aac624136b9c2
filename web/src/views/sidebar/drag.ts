/// Reordering rows by dragging with the pointer: past an 8 px move, the row under the pointer in
/// the same group (pinned or not) is the target; the release reorders and its click is swallowed.
import { useMemo, useRef, useState } from 'react';
import type { DocumentController } from '../../model/controller/DocumentController';

export const DRAG_THRESHOLD = 8;

export type DropMark = 'source' | 'before' | 'after' | null;

export interface RowDrag {
  down: (event: React.PointerEvent<HTMLElement>, path: string) => void;
  move: (event: React.PointerEvent<HTMLElement>) => void;
  up: (event: React.PointerEvent<HTMLElement>) => void;
  cancel: () => void;
  /** True once for the click that a drop's release causes. */
  swallow: () => boolean;
}

interface Target {
  path: string;
  where: 'before' | 'after';
}

export function useRowDrag(controller: DocumentController, pinned: ReadonlySet<string>) {
  const [view, setView] = useState<{ source: string; target: Target | null } | null>(null);
  const pinnedRef = useRef(pinned);
  pinnedRef.current = pinned;
  const events = useMemo<RowDrag>(() => {
    let start: { path: string; x: number; y: number; dragging: boolean; list: Element | null } | null = null;
    let target: Target | null = null;
    let swallowNext = false;
    const finish = () => {
      if (start?.dragging) document.body.style.userSelect = '';
      start = null;
      target = null;
      setView(null);
    };
    return {
      down(event, path) {
        if (event.button !== 0 || (event.target as Element).closest('.pk-open-pin, .pk-open-close')) return;
        event.currentTarget.setPointerCapture?.(event.pointerId);
        start = { path, x: event.clientX, y: event.clientY, dragging: false, list: event.currentTarget.parentElement };
      },
      move(event) {
        if (!start) return;
        if (!start.dragging) {
          if (Math.hypot(event.clientX - start.x, event.clientY - start.y) <= DRAG_THRESHOLD) return;
          start.dragging = true;
          document.body.style.userSelect = 'none';
        }
        const row = document
          .elementsFromPoint(event.clientX, event.clientY)
          .map((el) => el.closest<HTMLElement>('[data-pk-path]'))
          .find((el) => el && el.parentElement === start!.list && el.dataset.pkPath !== start!.path);
        const to = row?.dataset.pkPath;
        const sameGroup = to !== undefined && pinnedRef.current.has(to) === pinnedRef.current.has(start.path);
        if (row && to && sameGroup) {
          const rect = row.getBoundingClientRect();
          target = { path: to, where: event.clientY > rect.top + rect.height / 2 ? 'after' : 'before' };
        } else {
          target = null;
        }
        setView({ source: start.path, target });
      },
      up() {
        if (start?.dragging) {
          if (target) {
            controller.reorderTabs(start.path, target.path, target.where);
            swallowNext = true;
            window.setTimeout(() => (swallowNext = false), 0);
          }
        }
        finish();
      },
      cancel: finish,
      swallow() {
        const swallowed = swallowNext;
        swallowNext = false;
        return swallowed;
      },
    };
  }, [controller]);
  const markFor = (path: string): DropMark => {
    if (!view) return null;
    if (view.source === path) return 'source';
    return view.target?.path === path ? view.target.where : null;
  };
  return { events, markFor };
}

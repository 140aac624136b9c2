/// The sidebar's width, kept-open state and narrow-window state, and the resize handle.
import { useCallback, useEffect, useState, type Dispatch, type SetStateAction } from 'react';
import { clampWidth, COLLAPSE_AT, KEEP_OPEN_KEY, MAX_WIDTH, MIN_WIDTH, NARROW_QUERY, parseWidth, WIDTH_KEY } from './logic';

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function read(key: string): string | null {
  const store = storage();
  return store?.getItem(key) ?? store?.getItem(key.replace(/^pk\./, 'lq.')) ?? null;
}

function write(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    /* storage full or unavailable: the value lives for this session only */
  }
}

export interface SidebarLayout {
  width: number;
  setWidth: (width: number) => void;
  keepOpen: boolean;
  setKeepOpen: Dispatch<SetStateAction<boolean>>;
  narrow: boolean;
  collapsed: boolean;
}

function useMediaQuery(query: string): boolean {
  const [matches, setMatches] = useState(() => window.matchMedia?.(query).matches ?? false);
  useEffect(() => {
    const list = window.matchMedia?.(query);
    if (!list) return;
    const change = () => setMatches(list.matches);
    change();
    list.addEventListener('change', change);
    return () => list.removeEventListener('change', change);
  }, [query]);
  return matches;
}

export function useSidebarLayout(): SidebarLayout {
  const [width, setWidthState] = useState(() => parseWidth(read(WIDTH_KEY)));
  const [keepOpen, setKeepOpen] = useState(() => read(KEEP_OPEN_KEY) !== '0');
  const narrow = useMediaQuery(NARROW_QUERY);
  const setWidth = useCallback((next: number) => {
    const clamped = clampWidth(next);
    setWidthState(clamped);
    write(WIDTH_KEY, String(Math.round(clamped)));
  }, []);
  useEffect(() => write(KEEP_OPEN_KEY, keepOpen ? '1' : '0'), [keepOpen]);
  return { width, setWidth, keepOpen, setKeepOpen, narrow, collapsed: !keepOpen || narrow };
}

/** The 8 px handle on the panel's right edge; dragging it to 80 px or less collapses the panel. */
export function ResizeHandle({ layout }: { layout: SidebarLayout }) {
  const [start, setStart] = useState<{ x: number; width: number } | null>(null);
  const end = useCallback(() => {
    setStart(null);
    document.body.style.cursor = '';
    document.body.style.userSelect = '';
  }, []);
  useEffect(() => end, [end]);
  return (
    <div
      className="pk-side-resize"
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize sidebar"
      aria-valuemin={MIN_WIDTH}
      aria-valuemax={MAX_WIDTH}
      aria-valuenow={Math.round(layout.width)}
      data-pk-resizing={start ? 'true' : undefined}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        event.currentTarget.setPointerCapture?.(event.pointerId);
        setStart({ x: event.clientX, width: layout.width });
        document.body.style.cursor = 'col-resize';
        document.body.style.userSelect = 'none';
      }}
      onPointerMove={(event) => {
        if (!start) return;
        const next = start.width + (event.clientX - start.x);
        if (next <= COLLAPSE_AT) {
          end();
          layout.setKeepOpen(false);
        } else {
          layout.setWidth(next);
        }
      }}
      onPointerUp={end}
      onPointerCancel={end}
    />
  );
}

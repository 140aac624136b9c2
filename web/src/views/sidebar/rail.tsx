/// The rail's floating close button: shown beside a square on hover or keyboard focus, hidden a
/// moment after the pointer leaves the square, the button's zone and a tolerance band.
import { useEffect, useMemo, useRef, useState } from 'react';
import { logEvent } from '../../model/diagnostics';
import type { DocumentController } from '../../model/controller/DocumentController';

export const HIDE_DELAY_MS = 220;
const ZONE_LEFT = 16;
const ZONE_WIDTH = 58;
const BAND_LEFT = 14;
const BAND_RIGHT = 72;
const BAND_Y = 10;
const BUTTON = 24;

export interface RailCloseEvents {
  enter: (path: string, square: HTMLElement) => void;
  focus: (path: string, square: HTMLElement) => void;
  /** Activation of a rail square, for the diagnostics log. */
  activate: (path: string) => void;
  blur: (event: React.FocusEvent) => void;
  /** Tab on a square whose button shows moves to the button; returns true when handled. */
  keyDown: (event: React.KeyboardEvent, path: string) => boolean;
}

interface Shown {
  path: string;
  square: HTMLElement;
  top: number;
  height: number;
  railLeft: number;
}

export function railDetail(controller: DocumentController, reason: string, path: string): string {
  const state = controller.getState();
  return `reason=${reason}; path=${path}; active=${state.activePath ?? ''}; tabs=${state.docs.length}`;
}

/** Loaded with the rail: forwards the squares' events through `proxy` and draws the button. */
export function RailCloseLayer({
  controller,
  list,
  proxy,
}: {
  controller: DocumentController;
  list: React.RefObject<HTMLElement | null>;
  proxy: { target: RailCloseEvents | null };
}) {
  const { events, overlay } = useRailClose(controller, list);
  useEffect(() => {
    proxy.target = events;
    return () => {
      if (proxy.target === events) proxy.target = null;
    };
  }, [proxy, events]);
  return overlay;
}

function useRailClose(controller: DocumentController, list: React.RefObject<HTMLElement | null>) {
  const [shown, setShown] = useState<Shown | null>(null);
  const shownRef = useRef<Shown | null>(null);
  shownRef.current = shown;
  const buttonRef = useRef<HTMLButtonElement>(null);
  const timer = useRef(0);

  const api = useMemo(() => {
    const log = (action: string, reason: string, path: string) =>
      logEvent(`sidebar:collapsed-close:${action}`, railDetail(controller, reason, path));
    const hide = (reason: string) => {
      window.clearTimeout(timer.current);
      timer.current = 0;
      const current = shownRef.current;
      if (!current) return;
      shownRef.current = null;
      setShown(null);
      log('hide', reason, current.path);
    };
    const show = (path: string, square: HTMLElement, reason: string) => {
      window.clearTimeout(timer.current);
      timer.current = 0;
      if (shownRef.current?.path === path) return;
      const rect = square.getBoundingClientRect();
      const rail = square.closest('aside')?.getBoundingClientRect();
      const height = Math.max(48, rect.height + 16);
      const next = { path, square, height, top: rect.top + rect.height / 2 - height / 2, railLeft: rail?.left ?? 0 };
      shownRef.current = next;
      setShown(next);
      log('show', reason, path);
    };
    let quiet = false;
    const focusQuietly = (element: HTMLElement | null | undefined) => {
      if (!element) return;
      quiet = true;
      element.focus();
      quiet = false;
    };
    const close = (reason: string) => {
      const current = shownRef.current;
      if (!current) return;
      log('click', reason, current.path);
      hide('closed');
      controller.requestClose(current.path);
    };
    const events: RailCloseEvents = {
      enter: (path, square) => show(path, square, 'hover'),
      focus: (path, square) => {
        if (!quiet) show(path, square, 'focus');
      },
      activate: (path) => logEvent('sidebar:collapsed-tab:activate', railDetail(controller, 'click', path)),
      blur: (event) => {
        const next = event.relatedTarget as Node | null;
        const current = shownRef.current;
        if (!current || (next && (current.square.contains(next) || buttonRef.current?.contains(next)))) return;
        hide('blur');
      },
      keyDown: (event, path) => {
        const current = shownRef.current;
        if (!current || current.path !== path) return false;
        if (event.key === 'Tab' && !event.shiftKey) {
          event.preventDefault();
          buttonRef.current?.focus();
          return true;
        }
        if (event.key === 'Escape') {
          hide('escape');
          return true;
        }
        return false;
      },
    };
    return { hide, close, events, focusQuietly };
  }, [controller]);

  // Pointer tracking while shown: leaving the square, zone and band starts the hide delay.
  useEffect(() => {
    if (!shown) return;
    const zoneLeft = shown.railLeft + ZONE_LEFT;
    const move = (event: PointerEvent) => {
      const { clientX: x, clientY: y } = event;
      const square = shown.square.getBoundingClientRect();
      const inSquare = x >= square.left && x <= square.right && y >= square.top && y <= square.bottom;
      const inZone = x >= zoneLeft && x <= zoneLeft + ZONE_WIDTH && y >= shown.top && y <= shown.top + shown.height;
      const inBand =
        x >= shown.railLeft + BAND_LEFT && x <= shown.railLeft + BAND_RIGHT && y >= square.top - BAND_Y && y <= square.bottom + BAND_Y;
      if (inSquare || inZone || inBand) {
        window.clearTimeout(timer.current);
        timer.current = 0;
      } else if (!timer.current && !shown.square.contains(document.activeElement) && document.activeElement !== buttonRef.current) {
        timer.current = window.setTimeout(() => api.hide('leave'), HIDE_DELAY_MS);
      }
    };
    const now = (reason: string) => () => api.hide(reason);
    const scroll = now('scroll');
    const resize = now('resize');
    const scroller = list.current;
    document.addEventListener('pointermove', move);
    scroller?.addEventListener('scroll', scroll);
    window.addEventListener('resize', resize);
    const stopDocs = controller.subscribe(() => {
      if (!controller.find(shown.path)) api.hide('document-closed');
    });
    return () => {
      document.removeEventListener('pointermove', move);
      scroller?.removeEventListener('scroll', scroll);
      window.removeEventListener('resize', resize);
      stopDocs();
    };
  }, [shown, api, controller, list]);

  // Hidden with the rail itself (the sidebar expands or goes away).
  useEffect(() => () => api.hide('unmount'), [api]);

  const doc = shown ? controller.find(shown.path) : undefined;
  const title = doc ? controller.titleFor(doc) : '';
  const overlay =
    shown && doc ? (
      <button
        ref={buttonRef}
        type="button"
        className="pk-rail-close"
        aria-label={`Close ${title} from sidebar`}
        data-pk-tip={`Close ${title}`}
        data-pk-rail-close={shown.path}
        style={{
          left: shown.railLeft + ZONE_LEFT + (ZONE_WIDTH - BUTTON),
          top: shown.top + (shown.height - BUTTON) / 2,
        }}
        onPointerDown={(event) => {
          if (event.button !== 0) return;
          event.preventDefault();
          api.close('pointer');
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            const square = shown.square;
            const list = square.closest('ul');
            api.close('keyboard');
            api.focusQuietly(list?.querySelector<HTMLElement>('.pk-rail-square'));
          } else if (event.key === 'Tab' && event.shiftKey) {
            event.preventDefault();
            shown.square.focus();
          } else if (event.key === 'Escape') {
            event.preventDefault();
            const square = shown.square;
            api.hide('escape');
            api.focusQuietly(square);
          }
        }}
        onBlur={api.events.blur}
      >
        ✕
      </button>
    ) : null;
  return { events: api.events, overlay };
}

/// Opens and places the find bar. The bar lives in one element of its own for as long as it is open;
/// that element moves into the renderer that lays the bar out itself (its `findBar`) or into the
/// floating place at the top right of the content area, so the bar keeps its query and counter when
/// its place changes. The bar's code loads on first use.
import { lazy, Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { onPageEvent } from '../model/pageEvents';
import { searchRegistry, useRegistryVersion } from './registry';
import type { SearchProvider } from './types';

const FindSession = lazy(() => import('./FindSession'));

export type FindScope = 'current' | 'all';

export interface FindTab {
  path: string;
  name: string;
  format: string;
  /** The tab's view mode (`preview`, `source`, `interactive`); none counts as `preview`. */
  view?: string;
}

export interface FindHostProps {
  tabs: FindTab[];
  activePath: string | null;
  activate: (path: string) => void;
}

/** Find opens on a tab with a provider, on HTML shown as a page, and on Word documents. */
export function canOpenFind(tab: FindTab | undefined): boolean {
  return !!tab && (!!searchRegistry.get(tab.path) || (tab.format === 'html' && tab.view !== 'source') || tab.format === 'docx');
}

/** Whether the tab's renderer lays the bar out itself rather than having it float. */
export function rendererPlacesBar(tab: FindTab, provider: SearchProvider | null): boolean {
  return /^(?:pdf|txt|docx)$/.test(tab.format) || tab.view === 'source' || (tab.format === 'html' && provider?.kind === 'source');
}

/**
 * Where the bar shows: the bar's element is moved in. A bar that had the focus keeps it, also when
 * its old place went away first and took the focus with it (`hadFocus`: the last focus went into
 * the bar).
 */
function FindSlot({ mount, hadFocus, className }: { mount: HTMLElement; hadFocus: { current: boolean }; className?: string }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const focused = document.activeElement;
    const keep = focused && mount.contains(focused) ? focused : hadFocus.current && (!focused || focused === document.body) ? mount.querySelector('input') : null;
    ref.current!.appendChild(mount);
    (keep as HTMLElement | null)?.focus({ preventScroll: true });
  }, [mount, hadFocus]);
  return <div ref={ref} className={className} />;
}

/**
 * The find bar of the content area. `findBar` goes to the active tab's renderer while it places the
 * bar itself; `host` is rendered once beside the planes.
 */
export function useFindHost({ tabs, activePath, activate }: FindHostProps): { findBar: ReactNode | undefined; host: ReactNode } {
  const [open, setOpen] = useState(false);
  const [replaceMode, setReplaceMode] = useState(false);
  const [focusToken, setFocusToken] = useState(0);
  const [scope, setScope] = useState<FindScope>('current');
  useRegistryVersion();
  const stepper = useRef<((dir: 1 | -1) => void) | null>(null);
  const mount = useMemo(() => document.createElement('div'), []);
  const hadFocus = useRef(false);
  const slot = useMemo(() => <FindSlot mount={mount} hadFocus={hadFocus} />, [mount]);
  useEffect(() => {
    const onFocus = (event: FocusEvent) => {
      hadFocus.current = mount.contains(event.target as Node);
    };
    document.addEventListener('focusin', onFocus);
    return () => document.removeEventListener('focusin', onFocus);
  }, [mount]);

  const tab = tabs.find((t) => t.path === activePath);
  const own = searchRegistry.get(activePath);
  const chained = scope === 'all' && tabs.filter((t) => searchRegistry.get(t.path)).length >= 2;
  const shown = open && !!tab && (!!own || chained);
  const placed = shown && rendererPlacesBar(tab, own);

  const tabRef = useRef(tab);
  tabRef.current = tab;
  useEffect(() => {
    const show = (replace: boolean) => {
      if (!canOpenFind(tabRef.current)) return;
      setReplaceMode(replace);
      setOpen(true);
      setFocusToken((n) => n + 1);
    };
    const offs = [
      onPageEvent('paperlark:open-find', () => show(false)),
      onPageEvent('paperlark:open-replace', () => show(true)),
      onPageEvent('paperlark:find-step', (detail) => {
        if (stepper.current) stepper.current(detail && detail.dir < 0 ? -1 : 1);
        else show(false);
      }),
    ];
    return () => offs.forEach((off) => off());
  }, []);

  const close = useCallback(() => {
    setOpen(false);
    setReplaceMode(false);
  }, []);
  const onStepper = useCallback((step: ((dir: 1 | -1) => void) | null) => {
    stepper.current = step;
  }, []);

  const host = shown && (
    <>
      {createPortal(
        <Suspense fallback={null}>
          <FindSession
            tabs={tabs}
            activePath={tab.path}
            activate={activate}
            scope={scope}
            onScope={setScope}
            replaceMode={replaceMode}
            focusToken={focusToken}
            onStepper={onStepper}
            onClose={close}
          />
        </Suspense>,
        mount,
      )}
      {!placed && <FindSlot mount={mount} hadFocus={hadFocus} className={`pk-find-floating${tab.format === 'html' ? ' is-html' : ''}`} />}
    </>
  );
  return { findBar: placed ? slot : undefined, host };
}

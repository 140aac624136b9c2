/// Opens, places and routes the find bar: the registered provider of the active tab, or, with the
/// scope "all tabs", one provider over every tab's. The bar's code loads on first use.
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { onPageEvent } from '../model/pageEvents';
import { notify } from '../model/toasts';
import { createCrossDocumentProvider } from './crossDocument';
import type { FindScope } from './FindBar';
import { searchRegistry, useRegistryVersion } from './registry';
import type { SearchProvider } from './types';

const FindBar = lazy(() => import('./FindBar'));

export interface FindTab {
  path: string;
  name: string;
  format: string;
}

export interface FindHostProps {
  tabs: FindTab[];
  activePath: string | null;
  activate: (path: string) => void;
}

/** Waits until the tab's renderer has registered its provider (it may be mounting for the first time). */
function providerReady(path: string, timeoutMs = 3000): Promise<void> {
  return new Promise((resolve) => {
    const settle = () => requestAnimationFrame(() => resolve());
    if (searchRegistry.get(path)) return settle();
    const timer = window.setTimeout(done, timeoutMs);
    const stop = searchRegistry.subscribe(() => {
      if (searchRegistry.get(path)) done();
    });
    function done() {
      window.clearTimeout(timer);
      stop();
      settle();
    }
  });
}

export function FindHost({ tabs, activePath, activate }: FindHostProps) {
  const [open, setOpen] = useState(false);
  const [replaceMode, setReplaceMode] = useState(false);
  const [focusToken, setFocusToken] = useState(0);
  const [scope, setScope] = useState<FindScope>('current');
  useRegistryVersion();
  const stepper = useRef<((dir: 1 | -1) => void) | null>(null);

  const tabsRef = useRef(tabs);
  tabsRef.current = tabs;
  const activateRef = useRef(activate);
  activateRef.current = activate;

  const own = searchRegistry.get(activePath);
  const withProviders = tabs.filter((t) => searchRegistry.get(t.path)).length;
  const tabKey = tabs.map((t) => t.path).join('\n');
  // Rebuilt when the scope or the tab list changes, not when the active tab does: stepping over
  // the matches of all tabs brings other tabs to the front itself.
  const cross = useMemo(
    () =>
      scope === 'all' && withProviders >= 2
        ? createCrossDocumentProvider({
            documents: () => tabsRef.current.filter((t) => searchRegistry.get(t.path)),
            provider: (path) => searchRegistry.get(path),
            activate: async (path) => {
              activateRef.current(path);
              await providerReady(path);
            },
          })
        : null,
    [scope, withProviders >= 2, tabKey], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const provider: SearchProvider | null = cross ?? own;

  const previous = useRef<SearchProvider | null>(null);
  useEffect(() => {
    // A bar that moves to another provider (another tab, another view) leaves no marks behind.
    const before = previous.current;
    previous.current = open ? provider : null;
    if (before && before !== provider) before.close();
  }, [provider, open]);

  useEffect(() => {
    const show = (replace: boolean) => {
      if (!searchRegistry.get(activePath)) {
        if (activePath !== null) notify('Find is not available in this view yet.', 'info');
        return;
      }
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
  }, [activePath]);

  const close = useCallback(() => {
    setOpen(false);
    setReplaceMode(false);
  }, []);
  const onStepper = useCallback((step: ((dir: 1 | -1) => void) | null) => {
    stepper.current = step;
  }, []);

  // Closing removes every mark: the chained providers' and the current one's.
  useEffect(() => {
    if (open) return;
    cross?.close();
    searchRegistry.get(activePath)?.close();
  }, [open]); // eslint-disable-line react-hooks/exhaustive-deps

  if (!open || activePath === null || !provider) return null;
  const format = tabs.find((t) => t.path === activePath)?.format;
  return (
    <div className={`pk-find-floating${format === 'html' ? ' is-html' : ''}`}>
      <Suspense fallback={null}>
        <FindBar
          provider={provider}
          replaceMode={replaceMode}
          focusToken={focusToken}
          scope={scope}
          tabCount={tabs.length}
          onScope={setScope}
          onStepper={onStepper}
          onClose={close}
        />
      </Suspense>
    </div>
  );
}

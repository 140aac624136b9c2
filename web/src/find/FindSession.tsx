/// One opening of the find bar: which provider it drives (the active tab's, or one over every tab's
/// with the scope "all tabs"), and the marks it leaves behind when it moves on or closes. Loaded
/// with the bar on first use.
import { useEffect, useMemo, useRef } from 'react';
import { createCrossDocumentProvider } from './crossDocument';
import FindBar from './FindBar';
import type { FindScope, FindTab } from './FindHost';
import { searchRegistry } from './registry';
import type { SearchProvider } from './types';

export interface FindSessionProps {
  tabs: FindTab[];
  activePath: string;
  activate: (path: string) => void;
  scope: FindScope;
  onScope: (scope: FindScope) => void;
  replaceMode: boolean;
  focusToken: number;
  onStepper: (step: ((dir: 1 | -1) => void) | null) => void;
  onClose: () => void;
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

export default function FindSession({ tabs, activePath, activate, scope, onScope, replaceMode, focusToken, onStepper, onClose }: FindSessionProps) {
  const tabsRef = useRef(tabs);
  tabsRef.current = tabs;
  const activateRef = useRef(activate);
  activateRef.current = activate;

  const own = searchRegistry.get(activePath);
  const chained = tabs.filter((t) => searchRegistry.get(t.path)).length >= 2;
  const tabKey = tabs.map((t) => t.path).join('\n');
  // Rebuilt when the scope or the tab list changes, not when the active tab does: stepping over
  // the matches of all tabs brings other tabs to the front itself.
  const cross = useMemo(
    () =>
      scope === 'all' && chained
        ? createCrossDocumentProvider({
            documents: () => tabsRef.current.filter((t) => searchRegistry.get(t.path)),
            provider: (path) => searchRegistry.get(path),
            activate: async (path) => {
              activateRef.current(path);
              await providerReady(path);
            },
          })
        : null,
    [scope, chained, tabKey], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const provider: SearchProvider | null = cross ?? own;

  // A bar that moves to another provider (another tab, another view) leaves no marks behind.
  const previous = useRef<SearchProvider | null>(null);
  useEffect(() => {
    const before = previous.current;
    previous.current = provider;
    if (before && before !== provider) before.close();
  }, [provider]);

  // Closing removes every mark: the chained providers' and the current one's.
  const last = useRef({ cross, activePath });
  last.current = { cross, activePath };
  useEffect(
    () => () => {
      last.current.cross?.close();
      searchRegistry.get(last.current.activePath)?.close();
      previous.current?.close();
    },
    [],
  );

  if (!provider) return null;
  return (
    <FindBar
      provider={provider}
      replaceMode={replaceMode}
      focusToken={focusToken}
      scope={scope}
      tabCount={tabs.length}
      onScope={onScope}
      onStepper={onStepper}
      onClose={onClose}
    />
  );
}

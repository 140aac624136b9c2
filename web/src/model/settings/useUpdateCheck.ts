import { useCallback, useEffect, useRef, useState } from 'react';
import { notify } from '../toasts';
import { useSettings } from './SettingsProvider';
import type { UpdateState } from './updates';

let sharedState: UpdateState = { status: 'idle' };
let sharedInstall: (() => Promise<void>) | undefined;
let autoChecked = false;
const listeners = new Set<(state: UpdateState) => void>();

function setShared(state: UpdateState) {
  sharedState = state;
  for (const listener of listeners) listener(state);
}

async function runCheck(silent: boolean): Promise<void> {
  if (sharedState.status === 'checking' || sharedState.status === 'installing') return;
  setShared({ status: 'checking' });
  // The checker loads with the first check, after the interface has painted.
  const { checkForUpdates } = await import('./updates');
  const result = await checkForUpdates();
  sharedInstall = result.install;
  setShared(result.state);
  if (silent && (result.state.status === 'ready' || result.state.status === 'manual')) {
    notify(`Paperlark ${result.state.version} is ready. Open Settings > Updates to install.`, 'info');
  }
}

/** The silent check, once per page; the application starts it while automatic checks are on. */
export function startAutoCheck(): void {
  if (autoChecked) return;
  autoChecked = true;
  void runCheck(true);
}

/** The page-wide update state; the silent check runs once per page while automatic checks are on. */
export function useUpdateCheck() {
  const { settings } = useSettings();
  const [state, setState] = useState<UpdateState>(sharedState);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    const listener = (next: UpdateState) => {
      if (mounted.current) setState(next);
    };
    listeners.add(listener);
    return () => {
      mounted.current = false;
      listeners.delete(listener);
    };
  }, []);

  useEffect(() => {
    if (settings.autoCheckUpdates) startAutoCheck();
  }, [settings.autoCheckUpdates]);

  const check = useCallback(() => runCheck(false), []);
  const install = useCallback(async () => {
    if (sharedState.status !== 'ready' || !sharedInstall) return;
    const version = sharedState.version;
    setShared({ status: 'installing', version });
    try {
      await sharedInstall();
    } catch {
      setShared({ status: 'failed' });
    }
  }, []);

  return { state, check, install };
}

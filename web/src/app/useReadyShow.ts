import { useEffect } from 'react';
import { logPerf } from '../model/diagnostics';
import { showWindow } from '../host';

/** Time origin of the application module, for the "app:shown" timing. */
export const APP_START = performance.now();
export const SHOW_FALLBACK_MS = 4000;

let shown = false;

function showOnce(): void {
  if (shown) return;
  shown = true;
  try {
    performance.mark('pk:interface-ready');
  } catch {
    /* ignored */
  }
  showWindow()
    .then(() => logPerf('app:shown', APP_START))
    .catch(() => {});
}

/**
 * Shows the window once the application has painted (two frames after the first render),
 * or after a fallback delay, whichever comes first. Showing twice is harmless.
 */
export function useReadyShow(): void {
  useEffect(() => {
    const timer = window.setTimeout(showOnce, SHOW_FALLBACK_MS);
    let second = 0;
    const first = window.requestAnimationFrame(() => {
      second = window.requestAnimationFrame(showOnce);
    });
    return () => {
      window.clearTimeout(timer);
      window.cancelAnimationFrame(first);
      window.cancelAnimationFrame(second);
    };
  }, []);
}

/// Window operations of the host; each is a no-op outside the desktop app.
import { loadHostClient, openExternal } from './desktop';
import { isHost } from './mode';
import type { HostCloseEvent } from './bridgeTypes';

async function withWindow<T>(fallback: T, act: (w: Awaited<ReturnType<typeof loadHostClient>>['hostWindow']) => T | Promise<T>): Promise<T> {
  if (!isHost()) return fallback;
  const client = await loadHostClient();
  return act(client.hostWindow);
}

export const showWindow = () => withWindow(undefined, (w) => w.show());
export const focusWindow = () => withWindow(undefined, (w) => w.focus());
export const minimizeWindow = () => withWindow(undefined, (w) => w.minimize());
export const toggleMaximizeWindow = () => withWindow(undefined, (w) => w.toggleMaximize());
export const isWindowMaximized = () => withWindow(false, (w) => w.isMaximized());
export const closeWindow = () => withWindow(undefined, (w) => w.close());
export const destroyWindow = () => withWindow(undefined, (w) => w.destroy());
export const startWindowDrag = () => withWindow(undefined, (w) => w.startDragging());
export const onWindowCloseRequested = (handler: (event: HostCloseEvent) => void) =>
  withWindow<() => void>(() => {}, (w) => w.onCloseRequested(handler));

/**
 * In the desktop app a link that asks for a new window opens in the user's browser instead of
 * inside the web view. Blank windows, and every call outside the host, behave as usual.
 */
export function installWindowOpenOverride(): void {
  const original = window.open.bind(window);
  window.open = function open(url?: string | URL, target?: string, features?: string): Window | null {
    const text = url === undefined ? '' : String(url);
    if (isHost() && text !== '' && text !== 'about:blank') {
      openExternal(text).catch(() => {});
      return null;
    }
    return original(url, target, features);
  };
}

/// Window operations of the host; each is a no-op outside the desktop app.
import { currentHost } from './current';
import type { CloseRequest } from './port';

export const showWindow = () => currentHost().window.show();
export const focusWindow = () => currentHost().window.focus();
export const minimizeWindow = () => currentHost().window.minimize();
export const toggleMaximizeWindow = () => currentHost().window.toggleMaximize();
export const isWindowMaximized = () => currentHost().window.isMaximized();
export const closeWindow = () => currentHost().window.close();
export const destroyWindow = () => currentHost().window.destroy();
export const startWindowDrag = () => currentHost().window.startDragging();
export const onWindowCloseRequested = (handler: (event: CloseRequest) => void) => currentHost().window.onCloseRequested(handler);

/**
 * In the desktop app a link that asks for a new window opens in the user's browser instead of
 * inside the web view. Blank windows, and every call outside the host, behave as usual.
 */
export function installWindowOpenOverride(): void {
  const original = window.open.bind(window);
  window.open = function open(url?: string | URL, target?: string, features?: string): Window | null {
    const text = url === undefined ? '' : String(url);
    const host = currentHost();
    if (host.kind === 'desktop' && text !== '' && text !== 'about:blank') {
      host.openExternal(text).catch(() => {});
      return null;
    }
    return original(url, target, features);
  };
}

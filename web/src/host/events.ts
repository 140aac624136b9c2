/// Host events (from the native side) and page events (between parts of the interface).
import { isHost } from './mode';
import { loadHostClient } from './desktop';

/** Subscribes to a host event; resolves to an unsubscribe function (a no-op outside the host). */
export async function listenHost(name: string, callback: (payload: unknown) => void): Promise<() => void> {
  if (!isHost()) return () => {};
  const client = await loadHostClient();
  return client.listen(name, callback);
}

export const onContextViewSource = (callback: () => void) =>
  listenHost('paperlark:context-view-source', () => callback());
export const onContextOpenLinkTab = (callback: () => void) =>
  listenHost('paperlark:context-open-link-tab', () => callback());
export const onContextOpenLinkExternal = (callback: () => void) =>
  listenHost('paperlark:context-open-link-external', () => callback());

/**
 * Subscribes for the lifetime of a component: a teardown that happens before the
 * subscription resolves unsubscribes as soon as it does.
 */
export function subscribeWhileMounted(subscribe: () => Promise<() => void>): () => void {
  let disposed = false;
  let unsubscribe: (() => void) | null = null;
  subscribe()
    .then((off) => {
      if (disposed) off();
      else unsubscribe = off;
    })
    .catch(() => {});
  return () => {
    disposed = true;
    unsubscribe?.();
  };
}

export interface PageEvents {
  'paperlark:toggle-sidebar': undefined;
  'paperlark:undo': undefined;
  'paperlark:redo': undefined;
  'paperlark:html-select-all': undefined;
  'paperlark:html-reload': undefined;
  'paperlark:web-reload': undefined;
  'paperlark:html-toggle-source': undefined;
  'paperlark:find-step': { dir: 1 | -1 };
  'paperlark:open-find': undefined;
  'paperlark:open-url-tab': string | { url: string; background?: boolean };
}

/** Dispatches a page event on the window; returns false when a listener cancelled it. */
export function sendPageEvent<K extends keyof PageEvents>(
  name: K,
  ...detail: PageEvents[K] extends undefined ? [] : [PageEvents[K]]
): boolean {
  const event = new CustomEvent(name, { detail: detail[0], cancelable: name === 'paperlark:html-select-all' });
  return window.dispatchEvent(event);
}

export function onPageEvent<K extends keyof PageEvents>(
  name: K,
  handler: (detail: PageEvents[K], event: CustomEvent<PageEvents[K]>) => void,
): () => void {
  const listener = (event: Event) => {
    const custom = event as CustomEvent<PageEvents[K]>;
    handler(custom.detail, custom);
  };
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}

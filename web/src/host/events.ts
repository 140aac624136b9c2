/// Host events (from the native side).
import type { HostEventName } from '../generated/hostContract';
import { currentHost } from './current';

/** Subscribes to a host event; resolves to an unsubscribe function (a no-op outside the host). */
export function listenHost(name: HostEventName, callback: (payload: unknown) => void): Promise<() => void> {
  return currentHost().listen(name, callback);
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

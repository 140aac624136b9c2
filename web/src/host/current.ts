/// The host of this page, decided afresh on every call: the desktop bridge wins, then the `qa`
/// query parameter, else a plain browser.
import { browserHost } from './browser';
import { desktopHost } from './desktop';
import { isHost, isQaMode } from './mode';
import type { HostCommandName, HostPort } from './port';
import { qaHost } from './qa';

export function currentHost(): HostPort {
  if (isHost()) return desktopHost;
  return isQaMode() ? qaHost : browserHost;
}

/** A function that calls one command on whichever host the page has at the time of the call. */
export function hostCommand<K extends HostCommandName>(name: K): HostPort[K] {
  return ((...args: unknown[]) => (currentHost()[name] as (...a: unknown[]) => unknown)(...args)) as HostPort[K];
}

/// The host of this page, decided afresh on every call: the desktop bridge wins, then the `qa`
/// query parameter, else a plain browser. Each host loads with its first call, so that none is in
/// the page's first chunk.
import { isHost, isQaMode } from './mode';
import type { HostCommandName, HostKind, HostPort, WindowPort } from './port';

type AnyMethod = (...args: unknown[]) => unknown;

/** A host whose every member loads the real one first and then calls it. */
function loadedOnUse(kind: HostKind, load: () => Promise<HostPort>): HostPort {
  const forward = (pick: (port: HostPort) => AnyMethod) => (...args: unknown[]) => load().then((port) => pick(port)(...args));
  const window = new Proxy({} as WindowPort, {
    get: (_target, key) => forward((port) => (port.window as unknown as Record<PropertyKey, AnyMethod>)[key]!),
  });
  return new Proxy({} as HostPort, {
    get: (_target, key) => {
      if (key === 'kind') return kind;
      if (key === 'window') return window;
      return forward((port) => (port as unknown as Record<PropertyKey, AnyMethod>)[key]!);
    },
  });
}

const desktopHost = loadedOnUse('desktop', () => import('./desktop').then((m) => m.desktopHost));
const qaHost = loadedOnUse('qa', () => import('./qa').then((m) => m.qaHost));
const browserHost = loadedOnUse('browser', () => import('./browser').then((m) => m.browserHost));

export function currentHost(): HostPort {
  if (isHost()) return desktopHost;
  return isQaMode() ? qaHost : browserHost;
}

/** A function that calls one command on whichever host the page has at the time of the call. */
export function hostCommand<K extends HostCommandName>(name: K): HostPort[K] {
  return ((...args: unknown[]) => (currentHost()[name] as AnyMethod)(...args)) as HostPort[K];
}

/// The command-bridge client: the one module that talks to the host's injected bridge object.
/// The boot script carries its own copy to show the window early, by the same call as the
/// application.
import type { HostBridge, HostCloseEvent } from './bridgeTypes';

/** The label of the application's one window. */
const MAIN_WINDOW = 'main';

function bridge(): HostBridge {
  const host = window.__PAPERLARK__;
  if (!host) throw new Error('The desktop host is not available.');
  return host;
}

export function invoke(name: string, args?: Record<string, unknown>): Promise<unknown> {
  try {
    return Promise.resolve(bridge().invoke(name, args ?? {}));
  } catch (error) {
    return Promise.reject(error);
  }
}

export async function listen(event: string, callback: (payload: unknown) => void): Promise<() => void> {
  const unlisten = await bridge().listen(event, callback);
  return typeof unlisten === 'function' ? unlisten : () => {};
}

export function streamUrl(token: string): string {
  return bridge().streamUrl(token);
}

export const hostWindow = {
  show: () => bridge().window.show(MAIN_WINDOW),
  focus: () => bridge().window.focus(),
  minimize: () => bridge().window.minimize(),
  toggleMaximize: () => bridge().window.toggleMaximize(),
  isMaximized: () => bridge().window.isMaximized(),
  close: () => bridge().window.close(),
  destroy: () => bridge().window.destroy(),
  startDragging: () => bridge().window.startDragging(),
  onCloseRequested: async (handler: (event: HostCloseEvent) => void) => {
    const off = await bridge().window.onCloseRequested(handler);
    return typeof off === 'function' ? off : () => {};
  },
};

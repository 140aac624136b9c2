/// The search providers of the open tabs, by path. Each tab's renderer gets one registering callback
/// for its life; the bar always drives whatever provider is registered now.
import { useSyncExternalStore } from 'react';
import type { SearchProvider } from './types';

export class SearchRegistry {
  private providers = new Map<string, SearchProvider>();
  private callbacks = new Map<string, (provider: SearchProvider | null) => void>();
  private listeners = new Set<() => void>();
  private version = 0;

  get(path: string | null): SearchProvider | null {
    return (path !== null && this.providers.get(path)) || null;
  }

  /** The one callback of a tab: registering null (or the tab closing) drops its provider. */
  callbackFor(path: string): (provider: SearchProvider | null) => void {
    let cb = this.callbacks.get(path);
    if (!cb) {
      cb = (provider) => this.set(path, provider);
      this.callbacks.set(path, cb);
    }
    return cb;
  }

  set(path: string, provider: SearchProvider | null): void {
    if ((this.providers.get(path) ?? null) === provider) return;
    if (provider) this.providers.set(path, provider);
    else this.providers.delete(path);
    this.changed();
  }

  /** Forgets a closed tab. */
  drop(path: string): void {
    this.callbacks.delete(path);
    if (this.providers.delete(path)) this.changed();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): number => this.version;

  private changed(): void {
    this.version++;
    for (const listener of [...this.listeners]) listener();
  }
}

export const searchRegistry = new SearchRegistry();

/** Re-renders when any provider comes or goes. */
export function useRegistryVersion(registry: SearchRegistry = searchRegistry): number {
  return useSyncExternalStore(registry.subscribe, registry.snapshot);
}

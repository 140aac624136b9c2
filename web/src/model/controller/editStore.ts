/// Edit buffers: the current text of text-like documents, with subscribers per path so that a
/// keystroke re-renders only the views that show that document.
import { useCallback, useSyncExternalStore } from 'react';

export class EditStore {
  private readonly texts = new Map<string, string>();
  private readonly listeners = new Map<string, Set<() => void>>();

  get(path: string): string | undefined {
    return this.texts.get(path);
  }

  has(path: string): boolean {
    return this.texts.has(path);
  }

  set(path: string, text: string): void {
    if (this.texts.get(path) === text && this.texts.has(path)) return;
    this.texts.set(path, text);
    this.emit(path);
  }

  delete(path: string): void {
    if (!this.texts.delete(path)) return;
    this.emit(path);
  }

  subscribe(path: string, listener: () => void): () => void {
    let set = this.listeners.get(path);
    if (!set) {
      set = new Set();
      this.listeners.set(path, set);
    }
    set.add(listener);
    return () => {
      set.delete(listener);
      if (set.size === 0) this.listeners.delete(path);
    };
  }

  private emit(path: string): void {
    for (const listener of [...(this.listeners.get(path) ?? [])]) listener();
  }
}

/** The current text of one document: its edit buffer if present, else `content`. */
export function useEditText(store: EditStore, path: string, content: string): string {
  const subscribe = useCallback((listener: () => void) => store.subscribe(path, listener), [store, path]);
  return useSyncExternalStore(subscribe, () => store.get(path) ?? content, () => content);
}

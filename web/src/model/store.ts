/// A small external store: immutable state, replaced by `set`, with subscribers told after each
/// change. Effects of a change are subscribers too, registered where the store is created.
export class Store<S extends object> {
  private listeners = new Set<() => void>();

  constructor(private state: S) {}

  getState = (): S => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  set(partial: Partial<S>): void {
    this.state = { ...this.state, ...partial };
    for (const listener of [...this.listeners]) listener();
  }
}

/** Calls `effect` whenever the selected value changes (by identity), with the new value. */
export function onChange<S extends object, T>(store: Store<S>, select: (state: S) => T, effect: (value: T) => void): () => void {
  let last = select(store.getState());
  return store.subscribe(() => {
    const next = select(store.getState());
    if (next === last) return;
    last = next;
    effect(next);
  });
}

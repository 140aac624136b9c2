/// The toasts on screen: a small page-wide list that any part of the interface may add to.
export type ToastKind = 'info' | 'success' | 'error';

export interface Toast {
  id: number;
  message: string;
  kind: ToastKind;
  leaving?: boolean;
}

const DURATION: Record<ToastKind, number> = { info: 3000, success: 3000, error: 6000 };
const MAX_TOASTS = 4;
const EXIT_MS = 150;

let nextId = 1;
let toasts: readonly Toast[] = [];
const listeners = new Set<() => void>();

function emit() {
  for (const listener of listeners) listener();
}

export function currentToasts(): readonly Toast[] {
  return toasts;
}

export function subscribeToasts(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function dismiss(id: number) {
  if (!toasts.some((t) => t.id === id && !t.leaving)) return;
  toasts = toasts.map((t) => (t.id === id ? { ...t, leaving: true } : t));
  emit();
  window.setTimeout(() => {
    toasts = toasts.filter((t) => t.id !== id);
    emit();
  }, EXIT_MS);
}

export interface NotifyOptions {
  /** Stays until the user dismisses it: for news the user must not miss. */
  lasting?: boolean;
}

/** Shows a toast; any part of the interface may call it. */
export function notify(message: string, kind: ToastKind = 'info', options: NotifyOptions = {}): number {
  const id = nextId++;
  toasts = [...toasts, { id, message, kind }].slice(-MAX_TOASTS);
  emit();
  if (!options.lasting) window.setTimeout(() => dismiss(id), DURATION[kind]);
  return id;
}

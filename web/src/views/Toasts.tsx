import { useEffect, useState } from 'react';

export type ToastKind = 'info' | 'success' | 'error';

export interface Toast {
  id: number;
  message: string;
  kind: ToastKind;
}

const DURATION: Record<ToastKind, number> = { info: 3000, success: 3000, error: 6000 };
const MAX_TOASTS = 4;
const EXIT_MS = 150;

let nextId = 1;
let toasts: Array<Toast & { leaving?: boolean }> = [];
const listeners = new Set<() => void>();

function emit() {
  for (const listener of listeners) listener();
}

function dismiss(id: number) {
  if (!toasts.some((t) => t.id === id && !t.leaving)) return;
  toasts = toasts.map((t) => (t.id === id ? { ...t, leaving: true } : t));
  emit();
  window.setTimeout(() => {
    toasts = toasts.filter((t) => t.id !== id);
    emit();
  }, EXIT_MS);
}

/** Shows a toast; any part of the interface may call it. */
export function notify(message: string, kind: ToastKind = 'info'): number {
  const id = nextId++;
  toasts = [...toasts, { id, message, kind }].slice(-MAX_TOASTS);
  emit();
  window.setTimeout(() => dismiss(id), DURATION[kind]);
  return id;
}

export function ToastStack() {
  const [, setTick] = useState(0);
  useEffect(() => {
    const listener = () => setTick((n) => n + 1);
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  }, []);
  return (
    <div className="pk-toasts" role="status" aria-live="polite">
      {toasts.map((toast) => (
        <div
          key={toast.id}
          className={`pk-toast is-${toast.kind}${toast.leaving ? ' is-leaving' : ''}`}
          role={toast.kind === 'error' ? 'alert' : undefined}
        >
          <span className="pk-toast-text">{toast.message}</span>
          <button
            type="button"
            className="pk-toast-close"
            aria-label="Dismiss notification"
            title="Dismiss notification"
            onMouseDown={(event) => {
              event.preventDefault();
              dismiss(toast.id);
            }}
          >
            ✕
          </button>
        </div>
      ))}
    </div>
  );
}

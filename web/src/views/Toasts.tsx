import { useEffect, useState } from 'react';
import { currentToasts, dismiss, subscribeToasts } from '../model/toasts';

export function ToastStack() {
  const [, setTick] = useState(0);
  useEffect(() => subscribeToasts(() => setTick((n) => n + 1)), []);
  return (
    <div className="pk-toasts" role="status" aria-live="polite">
      {currentToasts().map((toast) => (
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

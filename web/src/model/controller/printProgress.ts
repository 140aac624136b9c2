/// The panel shown while a document's sheets are drawn for printing: how far it has got, and a
/// button (or Escape) that stops it. Plain elements: the panel comes and goes with the print code.
import type { PrintProgress } from '../documentPrint';
import '../../styles/printProgress.css';

export const PRINT_CANCEL_LABEL = 'Cancel';

export const preparingText = (name: string) => `Preparing \u201c${name}\u201d for printing\u2026`;
export const progressText = ({ done, total }: PrintProgress) => (total > 0 ? `Page ${Math.min(total, done + 1)} of ${total}` : '');

export interface ProgressPanel {
  update(progress: PrintProgress): void;
  close(): void;
}

export function showPrintProgress(name: string, onCancel: () => void): ProgressPanel {
  const panel = document.createElement('div');
  panel.className = 'pk-print-progress';
  panel.setAttribute('role', 'status');
  panel.setAttribute('aria-live', 'polite');
  const title = document.createElement('div');
  title.className = 'pk-print-progress-title';
  title.textContent = preparingText(name);
  const bar = document.createElement('progress');
  bar.className = 'pk-print-progress-bar';
  const count = document.createElement('div');
  count.className = 'pk-print-progress-count';
  const cancel = document.createElement('button');
  cancel.type = 'button';
  cancel.className = 'pk-button pk-print-progress-cancel';
  cancel.textContent = PRINT_CANCEL_LABEL;
  const stop = () => {
    if (cancel.disabled) return;
    cancel.disabled = true;
    onCancel();
  };
  cancel.addEventListener('click', stop);
  // Escape stops it too, ahead of whatever else the key would do.
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopImmediatePropagation();
    stop();
  };
  window.addEventListener('keydown', onKey, true);
  panel.append(title, bar, count, cancel);
  document.body.append(panel);
  return {
    update(progress) {
      bar.max = Math.max(1, progress.total);
      bar.value = progress.done;
      count.textContent = progressText(progress);
    },
    close: () => {
      window.removeEventListener('keydown', onKey, true);
      panel.remove();
    },
  };
}

/// The mount, in its fixed order: the diagnostics log, the external-link override, the page's
/// context menu suppressed, then the view tree.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { startDiagnostics } from '../model/diagnostics';
import '../app/useReadyShow';
import { installWindowOpenOverride } from '../host';
import { detectFormat } from '../model/format';
import { AppTree } from './mainTree';

/** Starts loading the view of the file the page's start asked for. */
export function loadEarlyView(path: Promise<string | null>): void {
  void path.then((found) => {
    if (found) void import('../renderers/registry').then((m) => m.loadRenderer(detectFormat(found))).catch(() => {});
  });
}

export function mountApp(root: HTMLElement): void {
  startDiagnostics();
  installWindowOpenOverride();
  document.addEventListener('contextmenu', (event) => event.preventDefault(), { capture: true });
  // The first commit replaces what #root holds (the ring and the pre-rendered start frame) in one
  // task, with its effects, so the page never shows an empty or a doubled frame.
  const view = createRoot(root);
  flushSync(() => view.render(<AppTree />));
}

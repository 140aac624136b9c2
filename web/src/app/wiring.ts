/// What connects the controller and the frame to the world outside the views: host events, the
/// quit guard, global keys and file drags. Each function subscribes and returns its teardown.
import { listenHost, onWindowCloseRequested, subscribeWhileMounted } from '../host';
import type { DocumentController } from '../model/controller/DocumentController';
import { onPageEvent } from '../model/pageEvents';
import type { ActionContext } from '../views/frame/actions';
import type { FrameStore } from '../views/frame/frameStore';
import { openUrlRemembered } from '../views/frame/modals';

function payloadField(payload: unknown, field: string): unknown {
  return typeof payload === 'string' ? payload : (payload as Record<string, unknown> | null)?.[field];
}

/** Host events that open or reload documents, the open-URL page event, and the quit guard. */
export function wireHostEvents(controller: DocumentController): () => void {
  const offs = [
    subscribeWhileMounted(() => {
      // Files handed over together (a second launch, a drop) open one after another, in the
      // order they came: reads finish in any order, so opening them all at once would not.
      let queue: Promise<unknown> = Promise.resolve();
      return listenHost('open-file', (payload) => {
        if (typeof payload !== 'string' || !payload) return;
        queue = queue.then(() => controller.open(payload)).catch(() => false);
      });
    }),
    subscribeWhileMounted(() => listenHost('files-not-opened', controller.reportUnopened)),
    subscribeWhileMounted(() =>
      listenHost('file-changed', (payload) => {
        const path = payloadField(payload, 'path');
        if (typeof path === 'string') void controller.reload(path);
      }),
    ),
    subscribeWhileMounted(() =>
      listenHost('paperlark:open-url', (payload) => {
        const url = payloadField(payload, 'url');
        if (typeof url === 'string') openUrlRemembered(controller, url);
      }),
    ),
    subscribeWhileMounted(() => listenHost('drop-debug', (payload) => console.log('[paperlark][dragdrop]', payload))),
    onPageEvent('paperlark:open-url-tab', (detail) => {
      if (typeof detail === 'string') openUrlRemembered(controller, detail);
      else if (detail && typeof detail.url === 'string') openUrlRemembered(controller, detail.url, detail.background);
    }),
    // Closing the window with unsaved Word or image edits asks first (only a desktop window asks).
    subscribeWhileMounted(() =>
      onWindowCloseRequested((event) => {
        if (!controller.needsQuitConfirmation()) return;
        event.preventDefault();
        controller.askQuit(true);
      }),
    ),
  ];
  return () => offs.forEach((off) => off());
}

/**
 * The global shortcuts; the context is read at each key so that it is always the current one.
 * Their table loads as the interface mounts, in parallel with its first paint; a key pressed
 * before it has arrived keeps the web view's own behaviour.
 */
export function wireShortcuts(context: () => ActionContext): () => void {
  let table: typeof import('../views/frame/shortcuts') | null = null;
  void import('../views/frame/shortcuts').then((m) => (table = m));
  const onKey = (event: KeyboardEvent) => {
    if (event.defaultPrevented || !table) return;
    table.handleShortcut(event, context());
  };
  window.addEventListener('keydown', onKey);
  return () => window.removeEventListener('keydown', onKey);
}

/** The drop overlay while files are dragged over the window. */
export function wireFileDrag(frame: FrameStore): () => void {
  let depth = 0;
  const hasFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes('Files');
  const enter = (event: DragEvent) => {
    if (!hasFiles(event)) return;
    depth += 1;
    frame.set({ dragging: true });
  };
  const leave = (event: DragEvent) => {
    if (!hasFiles(event)) return;
    depth = Math.max(0, depth - 1);
    if (depth === 0) frame.set({ dragging: false });
  };
  const over = (event: DragEvent) => {
    if (hasFiles(event)) event.preventDefault();
  };
  // The host delivers dropped files as "open-file" events; the page only clears its overlay.
  const drop = (event: DragEvent) => {
    if (hasFiles(event)) event.preventDefault();
    depth = 0;
    frame.set({ dragging: false });
  };
  window.addEventListener('dragenter', enter);
  window.addEventListener('dragleave', leave);
  window.addEventListener('dragover', over);
  window.addEventListener('drop', drop);
  return () => {
    window.removeEventListener('dragenter', enter);
    window.removeEventListener('dragleave', leave);
    window.removeEventListener('dragover', over);
    window.removeEventListener('drop', drop);
  };
}

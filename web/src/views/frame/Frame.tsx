/// The application frame around the documents: the column with title bar, content area and
/// status bar, plus the wiring of keys, host events, the quit guard and file drags.
import './frame.css';
import { lazy, Suspense, useEffect, useMemo, useRef, useState } from 'react';
import { useSettings } from '../../model/settings/SettingsProvider';
import { listenHost, subscribeWhileMounted } from '../../host';
import { onPageEvent } from '../../model/pageEvents';
import { isHost, isQaMode } from '../../host';
import { onWindowCloseRequested } from '../../host';
import { DocumentController } from '../../model/controller/DocumentController';
import { useControllerState } from '../../model/controller/useController';
import { notify } from '../Toasts';
import { handleShortcut, type ActionContext } from './actions';
import { useWheelZoom } from './zoom';
import { FrameStore, useFrameState } from './frameStore';
import { openUrlRemembered } from './modals';
import { StatusBar } from './parts';
import { TitleBar } from './TitleBar';

// The planes and their renderers are needed only once a document opens.
const ContentPlanes = lazy(() => import('./ContentPlanes').then((m) => ({ default: m.ContentPlanes })));

/** Creates the page's controller and frame state and wires them to keys, host and page events. */
export function useDocumentApp(): { controller: DocumentController; frame: FrameStore; ctx: ActionContext } {
  const { settings, update } = useSettings();
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const [controller] = useState(() => new DocumentController({ notify, restoreSession: () => settingsRef.current.restoreSession }));
  const [frame] = useState(() => new FrameStore());
  const ctx = useMemo<ActionContext>(() => ({ controller, frame, settings, updateSettings: update }), [controller, frame, settings, update]);
  const ctxRef = useRef(ctx);
  ctxRef.current = ctx;

  useEffect(() => {
    void controller.restore();
    // QA mode has no host to hand over paths; browser tests open arbitrary names through this.
    if (!isQaMode()) return;
    const qa = window as unknown as { pkQaOpen?: (path: string) => Promise<boolean> };
    qa.pkQaOpen = (path) => controller.open(path);
    return () => {
      delete qa.pkQaOpen;
    };
  }, [controller]);

  useEffect(() => controller.persistSession(), [controller, settings.restoreSession]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      handleShortcut(event, ctxRef.current);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useEffect(() => {
    const offs = [
      subscribeWhileMounted(() =>
        listenHost('open-file', (payload) => {
          if (typeof payload === 'string' && payload) void controller.open(payload);
        }),
      ),
      subscribeWhileMounted(() =>
        listenHost('file-changed', (payload) => {
          const path = typeof payload === 'string' ? payload : (payload as { path?: unknown } | null)?.path;
          if (typeof path === 'string') void controller.reload(path);
        }),
      ),
      subscribeWhileMounted(() =>
        listenHost('paperlark:open-url', (payload) => {
          const url = typeof payload === 'string' ? payload : (payload as { url?: unknown } | null)?.url;
          if (typeof url === 'string') openUrlRemembered(controller, url);
        }),
      ),
      onPageEvent('paperlark:open-url-tab', (detail) => {
        if (typeof detail === 'string') openUrlRemembered(controller, detail);
        else if (detail && typeof detail.url === 'string') openUrlRemembered(controller, detail.url, detail.background);
      }),
    ];
    if (isHost()) {
      offs.push(
        subscribeWhileMounted(() =>
          onWindowCloseRequested((event) => {
            if (!controller.needsQuitConfirmation()) return;
            event.preventDefault();
            controller.askQuit(true);
          }),
        ),
      );
    }
    return () => offs.forEach((off) => off());
  }, [controller, frame]);

  useEffect(() => {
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
  }, [frame]);

  return { controller, frame, ctx };
}

/** Title bar, content area (planes, start screen, zoom indicator) and status bar. */
export function DocumentColumn({ controller, frame, startScreen }: { controller: DocumentController; frame: FrameStore; startScreen: React.ReactNode }) {
  const distractionFree = useFrameState(frame, (s) => s.distractionFree);
  const hasActive = useControllerState(controller, (s) => s.activePath !== null);
  const area = useRef<HTMLElement>(null);
  const zoom = useWheelZoom(area, controller);
  return (
    <div className="pk-column">
      {!distractionFree && <TitleBar controller={controller} frame={frame} />}
      <main ref={area} id="pk-main" className="pk-content" tabIndex={-1} data-pk-content="">
        <Suspense fallback={null}>
          <ContentPlanes controller={controller} registerWordMenu={frame.registerWordMenu} />
        </Suspense>
        {!hasActive && startScreen}
        {zoom && (
          <div className="pk-zoom-indicator" role="status" data-pk-zoom="">
            {zoom}
          </div>
        )}
      </main>
      {!distractionFree && <StatusBar controller={controller} frame={frame} />}
    </div>
  );
}

export function DropOverlay({ frame }: { frame: FrameStore }) {
  const dragging = useFrameState(frame, (s) => s.dragging);
  if (!dragging) return null;
  return (
    <div className="pk-drop-overlay" data-pk-drop-overlay="">
      <div className="pk-drop-card">Drop to open</div>
    </div>
  );
}

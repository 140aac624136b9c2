/// The application frame around the documents: the column with title bar, content area and
/// status bar, and the overlay shown while files are dragged over the window.
import './frame.css';
import { lazy, Suspense, useRef } from 'react';
import type { DocumentController } from '../../model/controller/DocumentController';
import { useControllerState } from '../../model/controller/useController';
import { useWheelZoom } from './zoom';
import { useFrameState, type FrameStore } from './frameStore';
import { StatusBar } from './parts';
import { TitleBar } from './TitleBar';

// The planes and their renderers are needed only once a document opens.
const ContentPlanes = lazy(() => import('./ContentPlanes').then((m) => ({ default: m.ContentPlanes })));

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

/// Smaller pieces of the frame: the status bar.
import type { DocRecord, DocumentController } from '../../model/controller/DocumentController';
import { useEditText } from '../../model/controller/editStore';
import { useControllerState } from '../../model/controller/useController';
import { FrameStore, useFrameState } from './frameStore';
import { lazy, Suspense } from 'react';

const NO_FRAME = new FrameStore();

const NO_COUNTS = new Set(['pdf', 'docx', 'web', 'image']);

// The counts load with the first document (they are not needed to paint the window).
const StatusCounts = lazy(() => import('./StatusCounts'));

function DirtyMark({ doc, controller }: { doc: DocRecord; controller: DocumentController }) {
  useEditText(controller.edits, doc.path, doc.content);
  useControllerState(controller, (s) => s.marks);
  return controller.isDirty(doc) ? <span className="pk-status-unsaved">unsaved</span> : null;
}

export function StatusBar({ controller, frame }: { controller: DocumentController; frame?: FrameStore }) {
  const doc = useControllerState(controller, (s) => s.docs.find((d) => d.path === s.activePath) ?? null);
  const wordMenu = useFrameState(frame ?? NO_FRAME, (s) => s.wordMenu);
  if (!doc) return null;
  const wordSave = doc.format === 'docx' && wordMenu?.path === doc.path ? wordMenu.api.save : null;
  return (
    <footer className="pk-statusbar pk-chrome" data-pk-statusbar="">
      <div className="pk-status-left" />
      {NO_COUNTS.has(doc.format) ? (
        <div />
      ) : (
        <Suspense fallback={<div className="pk-status-counts" />}>
          <StatusCounts doc={doc} controller={controller} />
        </Suspense>
      )}
      <div className="pk-status-right">
        <DirtyMark doc={doc} controller={controller} />
        {doc.format !== 'web' && doc.format !== 'pdf' && (
          <button type="button" className="pk-status-button" data-pk-status-save="" onClick={wordSave ?? (() => void controller.onSave(doc))}>
            save
          </button>
        )}
        {doc.format === 'image' && (
          <button type="button" className="pk-status-button" data-pk-status-paint="" onClick={() => void controller.onEditImageExternal(doc)}>
            paint
          </button>
        )}
        <button type="button" className="pk-status-button" title="Close this document" data-pk-status-close="" onClick={() => controller.requestClose(doc.path)}>
          close
        </button>
      </div>
    </footer>
  );
}

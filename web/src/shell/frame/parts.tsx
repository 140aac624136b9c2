/// Smaller pieces of the frame: the status bar and the list of open documents in the sidebar.
import { memo } from 'react';
import type { DocRecord, DocumentController } from '../controller/DocumentController';
import { useEditText } from '../controller/editStore';
import { useControllerState } from '../controller/useController';
import { NOT_BUILT } from './actions';
import { FrameStore, useFrameState } from './frameStore';
import { statusLabels } from './logic';

const NO_FRAME = new FrameStore();
import { countRender } from './renderCount';

const NO_COUNTS = new Set(['pdf', 'docx', 'web', 'image']);

function StatusCounts({ doc, controller }: { doc: DocRecord; controller: DocumentController }) {
  const text = useEditText(controller.edits, doc.path, doc.content);
  const [words, chars, minutes] = statusLabels(text);
  return (
    <div className="pk-status-counts" data-pk-status-counts="">
      <span>{words}</span>
      <span>{chars}</span>
      <span>{minutes}</span>
    </div>
  );
}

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
      {NO_COUNTS.has(doc.format) ? <div /> : <StatusCounts doc={doc} controller={controller} />}
      <div className="pk-status-right">
        <DirtyMark doc={doc} controller={controller} />
        {wordSave ? (
          <button type="button" className="pk-status-button" data-pk-status-save="" onClick={wordSave}>
            save
          </button>
        ) : (
          doc.format !== 'web' &&
          doc.format !== 'pdf' && (
            <button type="button" className="pk-status-button" data-pk-status-save="" disabled title={NOT_BUILT.save}>
              save
            </button>
          )
        )}
        {doc.format === 'image' && (
          <button type="button" className="pk-status-button" disabled title="Editing images externally is not available in this build of Paperlark yet.">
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

/** Drag data type of a tab moved within the list of open documents. */
const TAB_DRAG_TYPE = 'application/x-paperlark-tab';

const OpenRow = memo(function OpenRow({ doc, active, controller }: { doc: DocRecord; active: boolean; controller: DocumentController }) {
  useEditText(controller.edits, doc.path, doc.content);
  useControllerState(controller, (s) => s.marks);
  countRender(`OpenRow:${doc.path}`);
  const title = controller.titleFor(doc);
  const dirty = controller.isDirty(doc);
  return (
    <li
      className={`pk-open-row${active ? ' is-active' : ''}`}
      data-pk-tab={doc.tabKey}
      data-pk-path={doc.path}
      data-pk-active={active ? 'true' : undefined}
      data-pk-dirty={dirty ? 'true' : undefined}
      draggable
      onDragStart={(event) => {
        event.dataTransfer.setData(TAB_DRAG_TYPE, doc.path);
        event.dataTransfer.effectAllowed = 'move';
      }}
      onDragOver={(event) => {
        if (event.dataTransfer.types.includes(TAB_DRAG_TYPE)) event.preventDefault();
      }}
      onDrop={(event) => {
        const from = event.dataTransfer.getData(TAB_DRAG_TYPE);
        if (!from) return;
        event.preventDefault();
        const rect = event.currentTarget.getBoundingClientRect();
        controller.reorderTabs(from, doc.path, event.clientY < rect.top + rect.height / 2 ? 'before' : 'after');
      }}
    >
      <button
        type="button"
        className="pk-open-title"
        aria-current={active ? 'page' : undefined}
        title={doc.path.startsWith('untitled:') ? title : doc.path}
        onClick={() => controller.activate(doc.path)}
      >
        <span className="pk-open-format">{doc.format === 'unknown' ? 'md' : doc.format}</span>
        <span className="pk-open-name">{title}</span>
        {dirty && <span className="pk-open-dirty" aria-label="unsaved" />}
      </button>
      <button type="button" className="pk-open-close" aria-label={`Close ${title}`} data-pk-tip="Close" onClick={() => controller.requestClose(doc.path)}>
        ✕
      </button>
    </li>
  );
});

/** The open documents in tab order; each row follows only its own document's edits. */
export function OpenDocuments({ controller }: { controller: DocumentController }) {
  const docs = useControllerState(controller, (s) => s.docs);
  const activePath = useControllerState(controller, (s) => s.activePath);
  countRender('OpenDocuments');
  if (docs.length === 0) return <p className="pk-sidebar-empty">No documents open</p>;
  return (
    <ul className="pk-open-list" data-pk-tabs="" aria-label="Open documents">
      {docs.map((doc) => (
        <OpenRow key={doc.tabKey} doc={doc} active={doc.path === activePath} controller={controller} />
      ))}
    </ul>
  );
}

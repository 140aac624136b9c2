/// The frame's modals: the dialogs that the controller raises (error, save changes, unsaved
/// changes on quit, file changed on disk) and the lazily loaded palette, help and open-URL dialog.
import { lazy, Suspense, useEffect, useMemo } from 'react';
import { useSettings } from '../../settings/SettingsProvider';
import { ModalShell, useModalClose } from '../kit/ModalShell';
import type { DocumentController } from '../controller/DocumentController';
import { normalizeUrl } from '../controller/rules';
import { useControllerState } from '../controller/useController';
import { baseName } from '../format';
import type { ActionContext } from './actions';
import { useFrameState, type FrameStore } from './frameStore';
import { rememberUrl } from './logic';

const CommandPalette = lazy(() => import('./userModals').then((m) => ({ default: m.CommandPalette })));
const ShortcutHelp = lazy(() => import('./userModals').then((m) => ({ default: m.ShortcutHelp })));
const OpenUrlDialog = lazy(() => import('./userModals').then((m) => ({ default: m.OpenUrlDialog })));

/** Opens a web tab from the dialog, a host event or a page event, remembering the address. */
export function openUrlRemembered(controller: DocumentController, url: string, background = false): void {
  const normalized = normalizeUrl(url);
  if (normalized) rememberUrl(normalized);
  controller.openLiveUrl(url, { background });
}

function AlertDialog({
  title,
  width,
  text,
  onClose,
  buttons,
}: {
  title: string;
  width: number;
  text: string;
  onClose: () => void;
  buttons: Array<{ label: string; primary?: boolean; danger?: boolean; disabled?: boolean; title?: string; act: () => void }>;
}) {
  return (
    <ModalShell label={title} onClose={onClose} width={width} role="alertdialog">
      <AlertBody title={title} text={text} buttons={buttons} />
    </ModalShell>
  );
}

function AlertBody({ title, text, buttons }: { title: string; text: string; buttons: Parameters<typeof AlertDialog>[0]['buttons'] }) {
  const close = useModalClose();
  return (
    <div className="pk-dialog">
      <h2 className="pk-dialog-title">{title}</h2>
      <p className="pk-dialog-text">{text}</p>
      <div className="pk-dialog-buttons">
        {buttons.map((b) => (
          <button
            key={b.label}
            type="button"
            className={`pk-button${b.primary ? ' is-primary' : ''}${b.danger ? ' is-danger' : ''}`}
            disabled={b.disabled}
            title={b.title}
            onClick={() => {
              close();
              b.act();
            }}
          >
            {b.label}
          </button>
        ))}
      </div>
    </div>
  );
}

export function ControllerDialogs({ controller }: { controller: DocumentController }) {
  const error = useControllerState(controller, (s) => s.error);
  const saveAsk = useControllerState(controller, (s) => s.saveAskPath);
  const quitAsk = useControllerState(controller, (s) => s.quitAsk);
  const conflict = useControllerState(controller, (s) => s.conflictPath);
  const saveDoc = saveAsk ? controller.find(saveAsk) : undefined;
  return (
    <>
      {error !== null && (
        <ModalShell label="Couldn’t open that" onClose={() => controller.setError(null)} width={560} align="top" role="alertdialog">
          <ErrorBody text={error} />
        </ModalShell>
      )}
      {saveDoc && (
        <AlertDialog
          title="Save changes?"
          width={420}
          text={`“${controller.titleFor(saveDoc)}” has unsaved changes. Save before closing?`}
          onClose={controller.dismissSaveAsk}
          buttons={[
            { label: 'Cancel', act: () => {} },
            { label: "Don't save", act: () => controller.closeNow(saveDoc.path, { discard: true }) },
            { label: 'Save', primary: true, disabled: true, title: 'Saving is not available in this build of Paperlark yet.', act: () => {} },
          ]}
        />
      )}
      {quitAsk && (
        <AlertDialog
          title="Unsaved changes"
          width={440}
          text="You have file-backed or Word documents with unsaved changes that will be lost if you quit. (Untitled text drafts are kept and restored automatically.) Quit anyway?"
          onClose={() => controller.askQuit(false)}
          buttons={[
            { label: 'Cancel', act: () => {} },
            { label: 'Quit anyway', danger: true, act: () => void controller.quitNow() },
          ]}
        />
      )}
      {conflict && (
        <AlertDialog
          title="File changed on disk"
          width={460}
          text={`“${baseName(conflict)}” changed outside Paperlark while you have unsaved edits. Reload from disk to discard your edits, or keep your version and ignore the on-disk change.`}
          onClose={controller.dismissConflict}
          buttons={[
            { label: 'Keep my changes', act: () => {} },
            { label: 'Reload from disk', primary: true, act: () => void controller.applyReload(conflict) },
          ]}
        />
      )}
    </>
  );
}

function ErrorBody({ text }: { text: string }) {
  const close = useModalClose();
  return (
    <div className="pk-dialog pk-error-dialog">
      <div className="pk-dialog-header">
        <span className="pk-error-badge" aria-hidden="true">
          !
        </span>
        <h2 className="pk-dialog-title">Couldn’t open that</h2>
        <button type="button" className="pk-icon-button" aria-label="Close error" title="Close error" onClick={close}>
          ×
        </button>
      </div>
      <p className="pk-dialog-text" data-pk-error-text="">
        {text}
      </p>
    </div>
  );
}

export function FrameModals({ ctx, frame }: { ctx: ActionContext; frame: FrameStore }) {
  const { settings } = useSettings();
  const modal = useFrameState(frame, (s) => s.modal);
  // Load the palette and dialogs soon after start, so that keys typed right after opening one land in it.
  useEffect(() => {
    const timer = window.setTimeout(() => void import('./userModals').catch(() => {}), 1200);
    return () => window.clearTimeout(timer);
  }, []);
  const stableCtx = useMemo(() => ctx, [ctx.controller, ctx.frame, settings]); // eslint-disable-line react-hooks/exhaustive-deps
  return (
    <>
      <Suspense fallback={null}>
        {modal === 'palette' && <CommandPalette ctx={stableCtx} onClose={frame.closeModal} />}
        {modal === 'help' && <ShortcutHelp onClose={frame.closeModal} />}
        {modal === 'url' && <OpenUrlDialog onClose={frame.closeModal} onOpen={(url) => openUrlRemembered(ctx.controller, url)} />}
      </Suspense>
      <ControllerDialogs controller={ctx.controller} />
    </>
  );
}

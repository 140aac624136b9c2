/// The frame's modals, loaded on first need: palette, shortcut help, open-URL dialog and the
/// dialogs that the controller raises (error, save changes, unsaved changes, file changed on disk).
import { lazy, Suspense, useEffect, useMemo, useSyncExternalStore } from 'react';
import { useSettings } from '../../model/settings/SettingsProvider';
import type { DocumentController } from '../../model/controller/DocumentController';
import { normalizeUrl } from '../../model/rules';
import { useControllerState } from '../../model/controller/useController';
import type { ActionContext } from './actions';
import { useFrameState, type FrameStore } from './frameStore';
import { rememberUrl } from './logic';

const CommandPalette = lazy(() => import('./userModals').then((m) => ({ default: m.CommandPalette })));
const ShortcutHelp = lazy(() => import('./userModals').then((m) => ({ default: m.ShortcutHelp })));
const OpenUrlDialog = lazy(() => import('./userModals').then((m) => ({ default: m.OpenUrlDialog })));
const ControllerDialogs = lazy(() => import('./userModals').then((m) => ({ default: m.ControllerDialogs })));
const PageDialogs = lazy(() => import('./pageDialogs').then((m) => ({ default: m.PageDialogs })));

/** The HTML tabs' pages dialog and page conflict, loaded when one is raised. */
function RaisedPageDialogs({ controller }: { controller: DocumentController }) {
  const store = controller.pages.store;
  const raised = useSyncExternalStore(store.subscribe, () => store.getState().ask !== null || store.getState().conflict !== null);
  if (!raised) return null;
  return (
    <Suspense fallback={null}>
      <PageDialogs controller={controller} />
    </Suspense>
  );
}

/** Mounts the controller's dialogs (loaded on first need) while one of them is raised. */
function RaisedDialogs({ controller }: { controller: DocumentController }) {
  const raised = useControllerState(controller, (s) => s.error !== null || s.saveAskPath !== null || s.quitAsk || s.conflictPath !== null);
  if (!raised) return null;
  return (
    <Suspense fallback={null}>
      <ControllerDialogs controller={controller} />
    </Suspense>
  );
}

/** Opens a web tab from the dialog, a host event or a page event, remembering the address. */
export function openUrlRemembered(controller: DocumentController, url: string, background = false): void {
  const normalized = normalizeUrl(url);
  if (normalized) rememberUrl(normalized);
  controller.openLiveUrl(url, { background });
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
      <RaisedDialogs controller={ctx.controller} />
      <RaisedPageDialogs controller={ctx.controller} />
    </>
  );
}

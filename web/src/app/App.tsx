/// The application: the controller and frame state (created and wired by useDocumentApp) and the
/// views around them.
import { lazy, Suspense, useCallback, useEffect } from 'react';
import { useSettings } from '../model/settings/SettingsProvider';
import { StartScreen } from '../views/StartScreen';
import { ToastStack } from '../views/Toasts';
import { useReadyShow } from './useReadyShow';
import { ControllerContext, useControllerState } from '../model/controller/useController';
import { openFromClipboard } from '../views/frame/actions';
import { DocumentColumn, DropOverlay } from '../views/frame/Frame';
import { useDocumentApp } from './useDocumentApp';
import { FrameContext, useFrameState } from '../views/frame/frameStore';
import { FrameModals } from '../views/frame/modals';
import { Sidebar } from '../views/sidebar/Sidebar';

// Not needed for the first paint: the tooltips show on the first hover, the dialog on first use.
const TooltipLayer = lazy(() => import('../views/kit/Tooltips').then((m) => ({ default: m.TooltipLayer })));
const SettingsDialog = lazy(() => import('../views/settings/SettingsDialog').then((m) => ({ default: m.SettingsDialog })));

export function App() {
  useReadyShow();
  const { settings } = useSettings();
  // The update checker loads only when it is to check.
  useEffect(() => {
    if (settings.autoCheckUpdates) void import('../model/settings/useUpdateCheck').then((m) => m.startAutoCheck());
  }, [settings.autoCheckUpdates]);
  const { controller, frame, ctx } = useDocumentApp();
  const settingsOpen = useFrameState(frame, (s) => s.modal === 'settings');
  const setSettingsOpen = useCallback((open: boolean) => (open ? frame.openModal('settings') : frame.closeModal()), [frame]);
  const sidebarHidden = useFrameState(frame, (s) => s.distractionFree);
  const onCollapsedChange = useCallback((collapsed: boolean) => frame.set({ sidebarCollapsed: collapsed }), [frame]);
  const initialPaths = useControllerState(controller, (s) => s.initialPaths);
  const recent = useControllerState(controller, (s) => s.recents);

  return (
    <ControllerContext.Provider value={controller}>
    <FrameContext.Provider value={{ controller, frame }}>
    <div className="pk-app" data-pk-initial-path={initialPaths === null ? undefined : (initialPaths[0] ?? '')}>
      <a
        className="pk-skip-link"
        href="#pk-main-content"
        onClick={(event) => {
          event.preventDefault();
          (document.getElementById('pk-main-content') ?? document.getElementById('pk-main'))?.focus();
        }}
      >
        Skip to content
      </a>
      {!sidebarHidden && (
        <Sidebar
          controller={controller}
          onOpenSettings={() => setSettingsOpen(true)}
          onOpenUrl={() => frame.openModal('url')}
          onCollapsedChange={onCollapsedChange}
        />
      )}
      <DocumentColumn
        controller={controller}
        frame={frame}
        startScreen={
          <StartScreen
            recent={recent}
            actions={{
              openFile: () => void controller.onOpenDialog(),
              newText: () => void controller.newDocument(),
              openUrl: () => frame.openModal('url'),
              fromClipboard: () => openFromClipboard(controller),
              openRecent: (entry) => void controller.openRecent(entry),
            }}
          />
        }
      />
      {settingsOpen && (
        <Suspense fallback={null}>
          <SettingsDialog onClose={() => setSettingsOpen(false)} />
        </Suspense>
      )}
      <FrameModals ctx={ctx} frame={frame} />
      <DropOverlay frame={frame} />
      <ToastStack />
      <Suspense fallback={null}>
        <TooltipLayer />
      </Suspense>
    </div>
    </FrameContext.Provider>
    </ControllerContext.Provider>
  );
}

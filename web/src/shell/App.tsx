import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { useUpdateCheck } from '../settings/useUpdateCheck';
import { listenHost, subscribeWhileMounted } from './events';
import { StartScreen } from './StartScreen';
import { notify, ToastStack } from './toast';
import { useReadyShow } from './useReadyShow';
import { ControllerContext, useControllerState } from './controller/useController';
import { NOT_BUILT } from './frame/actions';
import { DocumentColumn, DropOverlay, useDocumentApp } from './frame/Frame';
import { FrameContext, useFrameState } from './frame/frameStore';
import { FrameModals } from './frame/modals';
import { OpenDocuments } from './frame/parts';
import { TooltipLayer } from './kit/Tooltips';

// The dialog and the popover are not needed for the first paint, so they load on first use.
const SettingsDialog = lazy(() => import('../settings/SettingsDialog').then((m) => ({ default: m.SettingsDialog })));
const AppearancePopover = lazy(() =>
  import('../settings/AppearancePopover').then((m) => ({ default: m.AppearancePopover })),
);

export function App() {
  useReadyShow();
  useUpdateCheck();
  const { controller, frame, ctx } = useDocumentApp();
  const settingsOpen = useFrameState(frame, (s) => s.modal === 'settings');
  const setSettingsOpen = useCallback((open: boolean) => (open ? frame.openModal('settings') : frame.closeModal()), [frame]);
  const sidebarHidden = useFrameState(frame, (s) => s.distractionFree || s.sidebarCollapsed);
  const initialPaths = useControllerState(controller, (s) => s.initialPaths);
  const recent = useControllerState(controller, (s) => s.recent);
  const [appearanceOpen, setAppearanceOpen] = useState(false);
  const appearanceButton = useRef<HTMLButtonElement>(null);

  useEffect(
    () =>
      subscribeWhileMounted(() =>
        listenHost('drop-debug', (payload) => console.log('[paperlark][dragdrop]', payload)),
      ),
    [],
  );

  const closeAppearance = useCallback(() => setAppearanceOpen(false), []);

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
      <aside className="pk-sidebar pk-chrome" aria-label="Documents" hidden={sidebarHidden}>
        <div className="pk-sidebar-brand">
          <span className="pk-brand-mark" aria-hidden="true" />
          <span className="pk-brand-name">
            Paper<span className="pk-accent-text">lark</span>
          </span>
        </div>
        <div className="pk-sidebar-section">
          <div className="pk-sidebar-heading">Open</div>
          <OpenDocuments controller={controller} />
        </div>
        <div className="pk-sidebar-footer">
          <button
            ref={appearanceButton}
            type="button"
            className="pk-sidebar-button"
            aria-label="Appearance"
            title="Appearance"
            aria-expanded={appearanceOpen}
            onClick={() => setAppearanceOpen((open) => !open)}
          >
            <PaletteIcon />
          </button>
          <button
            type="button"
            className="pk-sidebar-button"
            aria-label="Settings"
            title="Settings"
            onClick={() => setSettingsOpen(true)}
          >
            <GearIcon />
          </button>
          {appearanceOpen && (
            <Suspense fallback={null}>
              <AppearancePopover
                anchor={appearanceButton.current}
                onClose={closeAppearance}
                onMoreSettings={() => {
                  setAppearanceOpen(false);
                  setSettingsOpen(true);
                }}
              />
            </Suspense>
          )}
        </div>
      </aside>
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
              fromClipboard: () => notify(NOT_BUILT.clipboardOpen, 'info'),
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
      <TooltipLayer />
    </div>
    </FrameContext.Provider>
    </ControllerContext.Provider>
  );
}

function PaletteIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.3" aria-hidden="true">
      <path d="M8 1.5a6.5 6.5 0 1 0 0 13c.9 0 1.3-.6 1.3-1.2 0-.8-.7-1.1-.7-1.9 0-.7.6-1.2 1.3-1.2h1.4a3.2 3.2 0 0 0 3.2-3.2C14.5 4 11.6 1.5 8 1.5z" />
      <circle cx="4.8" cy="7.2" r=".9" fill="currentColor" stroke="none" />
      <circle cx="7.2" cy="4.5" r=".9" fill="currentColor" stroke="none" />
      <circle cx="10.6" cy="5.3" r=".9" fill="currentColor" stroke="none" />
    </svg>
  );
}

function GearIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.3" aria-hidden="true">
      <circle cx="8" cy="8" r="2.2" />
      <path d="M8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4" />
    </svg>
  );
}

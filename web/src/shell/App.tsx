import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { useUpdateCheck } from '../settings/useUpdateCheck';
import { listenHost, subscribeWhileMounted } from './events';
import { isHost } from './mode';
import { notifyCannotOpenYet, StartScreen } from './StartScreen';
import { initialOpenPath } from './commands';
import { ToastStack } from './toast';
import { useReadyShow } from './useReadyShow';
import { closeWindow, minimizeWindow, startWindowDrag, toggleMaximizeWindow } from './windowOps';

// The dialog and the popover are not needed for the first paint, so they load on first use.
const SettingsDialog = lazy(() => import('../settings/SettingsDialog').then((m) => ({ default: m.SettingsDialog })));
const AppearancePopover = lazy(() =>
  import('../settings/AppearancePopover').then((m) => ({ default: m.AppearancePopover })),
);

// The host hands the start-up path out once, so the question is asked once per page.
let initialPathOnce: Promise<string | null> | null = null;
function takeInitialPath(): Promise<string | null> {
  initialPathOnce ??= initialOpenPath();
  return initialPathOnce;
}

export function App() {
  useReadyShow();
  useUpdateCheck();
  const [settingsOpen, setSettingsOpen] = useState(false);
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

  // The start-up path is asked for once, as the document controller will; until documents open,
  // it is acknowledged and exposed as a structural attribute.
  const [initialPath, setInitialPath] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    takeInitialPath()
      .then((path) => {
        if (!live) return;
        setInitialPath(path);
        if (path) notifyCannotOpenYet(path);
      })
      .catch(() => live && setInitialPath(null));
    return () => {
      live = false;
    };
  }, []);

  return (
    <div className="pk-app" data-pk-initial-path={initialPath === undefined ? undefined : (initialPath ?? '')}>
      <a className="pk-skip-link" href="#pk-main">
        Skip to content
      </a>
      <aside className="pk-sidebar pk-chrome" aria-label="Documents">
        <div className="pk-sidebar-brand">
          <span className="pk-brand-mark" aria-hidden="true" />
          <span className="pk-brand-name">
            Paper<span className="pk-accent-text">lark</span>
          </span>
        </div>
        <div className="pk-sidebar-section">
          <div className="pk-sidebar-heading">Open</div>
          <p className="pk-sidebar-empty">No documents open</p>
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
      <div className="pk-column">
        <TitleBar />
        <main id="pk-main" className="pk-content" tabIndex={-1}>
          <StartScreen />
        </main>
      </div>
      {settingsOpen && (
        <Suspense fallback={null}>
          <SettingsDialog onClose={() => setSettingsOpen(false)} />
        </Suspense>
      )}
      <ToastStack />
    </div>
  );
}

function TitleBar() {
  const host = isHost();
  return (
    <header
      className="pk-titlebar pk-chrome"
      onMouseDown={(event) => {
        if (host && event.button === 0 && event.target === event.currentTarget) void startWindowDrag().catch(() => {});
      }}
      onDoubleClick={(event) => {
        if (host && event.target === event.currentTarget) void toggleMaximizeWindow().catch(() => {});
      }}
    >
      <div className="pk-titlebar-title" aria-hidden="true">
        Paperlark
      </div>
      {host && (
        <div className="pk-window-buttons">
          <WindowButton label="Minimize" onAct={minimizeWindow} glyph={<path d="M1 5.5h9" />} />
          <WindowButton label="Maximize" onAct={toggleMaximizeWindow} glyph={<rect x="1.5" y="1.5" width="8" height="8" />} />
          <WindowButton label="Close" onAct={closeWindow} glyph={<path d="M1.5 1.5l8 8M9.5 1.5l-8 8" />} danger />
        </div>
      )}
    </header>
  );
}

function WindowButton({
  label,
  onAct,
  glyph,
  danger,
}: {
  label: string;
  onAct: () => Promise<unknown>;
  glyph: React.ReactNode;
  danger?: boolean;
}) {
  return (
    <button
      type="button"
      className={`pk-window-button${danger ? ' is-close' : ''}`}
      aria-label={label}
      title={label}
      onClick={(event) => {
        event.currentTarget.blur();
        void onAct().catch(() => {});
      }}
    >
      <svg width="11" height="11" viewBox="0 0 11 11" fill="none" stroke="currentColor" strokeWidth="1">
        {glyph}
      </svg>
    </button>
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

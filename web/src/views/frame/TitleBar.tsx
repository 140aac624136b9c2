/// The frameless window's title bar: menu bar, the active document's title line, the view
/// switch and (in the desktop app) the three window buttons.
import { lazy, memo, Suspense } from 'react';
import { useSettings } from '../../model/settings/SettingsProvider';
import type { ViewMode } from '../../model/document';
import { sendPageEvent } from '../../model/pageEvents';
import { isHost } from '../../host';
import { MenuButton, MenuItem } from '../kit/controls';
import { closeWindow, minimizeWindow, startWindowDrag, toggleMaximizeWindow } from '../../host';
import type { DocRecord, DocumentController } from '../../model/controller/DocumentController';
import { useEditText } from '../../model/controller/editStore';
import { isTextLike, windowTitle } from '../../model/rules';
import { useControllerState } from '../../model/controller/useController';
import { useFrameState, type FrameStore } from './frameStore';

// Word's own menus are needed only once a Word document is active.
const WordMenus = lazy(() => import('./WordMenus').then((m) => ({ default: m.WordMenus })));

function useActive(controller: DocumentController): { doc: DocRecord | null; view: ViewMode } {
  const doc = useControllerState(controller, (s) => s.docs.find((d) => d.path === s.activePath) ?? null);
  const view = useControllerState(controller, (s) => (s.activePath ? (s.views[s.activePath] ?? 'preview') : 'preview'));
  return { doc, view };
}

function execEdit(command: string) {
  try {
    document.execCommand(command);
  } catch {
    /* not supported here */
  }
}

export function MenuBar({ controller, frame }: { controller: DocumentController; frame: FrameStore }) {
  const { doc, view } = useActive(controller);
  const { settings, update } = useSettings();
  const wordMenu = useFrameState(frame, (s) => s.wordMenu);
  if (!doc || doc.format === 'web') return <div className="pk-menubar" />;
  if (doc.format === 'docx' && wordMenu?.path === doc.path) {
    return (
      <div className="pk-menubar" role="menubar" aria-label="Menu">
        <Suspense fallback={null}>
          <WordMenus api={wordMenu.api} saveAs={() => void controller.onSaveAs(doc)} />
        </Suspense>
      </div>
    );
  }
  const textLike = isTextLike(doc.format);
  const md = doc.format === 'md' || doc.format === 'mdx' || doc.format === 'unknown';
  return (
    <div className="pk-menubar" role="menubar" aria-label="Menu">
      <MenuButton label="File" tooltip="File (Alt+F)" accelerator="f" panelWidth={176} variant="menu" id="pk-menu-file">
        <MenuItem label="Save" hint="Ctrl+S" onAct={() => void controller.onSave(doc)} />
        <MenuItem label="Save As…" hint="Ctrl+Shift+S" onAct={() => void controller.onSaveAs(doc)} />
        <MenuItem label="Print" hint="Ctrl+P" onAct={() => void controller.onPrint(doc)} />
      </MenuButton>
      {textLike && (
        <MenuButton label="Edit" tooltip="Edit (Alt+E)" accelerator="e" panelWidth={140} variant="menu" id="pk-menu-edit">
          <MenuItem label="Undo" hint="Ctrl+Z" onAct={() => sendPageEvent('paperlark:undo')} />
          <MenuItem label="Redo" hint="Ctrl+Y" onAct={() => sendPageEvent('paperlark:redo')} />
          <MenuItem label="Cut" onAct={() => execEdit('cut')} />
          <MenuItem label="Copy" onAct={() => execEdit('copy')} />
          <MenuItem label="Paste" onAct={() => execEdit('paste')} />
          <MenuItem
            label="Select all"
            hint="Ctrl+A"
            onAct={() => {
              if (doc.format === 'html' && !sendPageEvent('paperlark:html-select-all')) return;
              execEdit('selectAll');
            }}
          />
        </MenuButton>
      )}
      {(textLike || doc.format === 'html') && (
        <MenuButton label="View" tooltip="View (Alt+V)" accelerator="v" panelWidth={150} variant="menu" id="pk-menu-view">
          {doc.format === 'html' && (
            <>
              <MenuItem label="Interactive" active={view === 'interactive'} onAct={() => controller.setView('interactive')} />
              <MenuItem label="Safe" active={view === 'preview'} onAct={() => controller.setView('preview')} />
            </>
          )}
          {md && (
            <>
              <MenuItem label="Preview" active={view === 'preview'} onAct={() => controller.setView('preview')} />
              <MenuItem label="Source" active={view === 'source'} onAct={() => controller.setView('source')} />
            </>
          )}
          <MenuItem label="Spell check" active={settings.spellcheck} onAct={() => update({ spellcheck: !settings.spellcheck })} />
          <MenuItem label="Word wrap" active={settings.wordWrap} onAct={() => update({ wordWrap: !settings.wordWrap })} />
        </MenuButton>
      )}
    </div>
  );
}

export function ViewSwitch({ controller }: { controller: DocumentController }) {
  const { doc, view } = useActive(controller);
  if (!doc) return null;
  if (doc.format === 'md' || doc.format === 'mdx' || doc.format === 'unknown') {
    const source = view === 'source';
    const other = source ? 'preview' : 'source';
    return (
      <div className="pk-view-switch" data-pk-view-switch="">
        <button type="button" className={`pk-view-word${!source ? ' is-current' : ''}`} onClick={() => controller.setView('preview')}>
          preview
        </button>
        <button
          type="button"
          role="switch"
          aria-checked={source}
          aria-label={`View — currently ${view}. Switch to ${other}.`}
          title={`Switch to ${other}`}
          className={`pk-switch${source ? ' is-on' : ''}`}
          onClick={() => controller.setView(source ? 'preview' : 'source')}
        >
          <span className="pk-switch-knob" />
        </button>
        <button type="button" className={`pk-view-word${source ? ' is-current' : ''}`} onClick={() => controller.setView('source')}>
          source
        </button>
      </div>
    );
  }
  if (doc.format === 'html') {
    const on = view === 'interactive';
    return (
      <div className="pk-view-switch" data-pk-view-switch="">
        <span className="pk-view-word">scripts</span>
        <button
          type="button"
          role="switch"
          aria-checked={on}
          aria-label={on ? 'Scripts on (Interactive). Switch to Safe.' : 'Scripts off (Safe). Switch to Interactive.'}
          title={
            on
              ? "Scripts ON — the page runs like a browser tab (remote scripts, fonts, network), but in an origin-isolated sandbox that can't touch Paperlark or your files. Click for Safe (scriptless render)."
              : 'Scripts OFF — Safe scriptless render. Click to run the page (Interactive).'
          }
          className={`pk-switch is-scripts${on ? ' is-on' : ''}`}
          onClick={() => controller.setView(on ? 'preview' : 'interactive')}
        >
          <span className="pk-switch-knob" />
        </button>
      </div>
    );
  }
  return null;
}

const TitleLine = memo(function TitleLine({ doc, controller }: { doc: DocRecord | null; controller: DocumentController }) {
  const text = useEditText(controller.edits, doc?.path ?? '', doc?.content ?? '');
  const title = windowTitle(doc, text);
  return (
    <div className="pk-titlebar-title" id="pk-window-title" title={title}>
      {title}
    </div>
  );
});

export function TitleBar({ controller, frame }: { controller: DocumentController; frame: FrameStore }) {
  const host = isHost();
  const doc = useControllerState(controller, (s) => s.docs.find((d) => d.path === s.activePath) ?? null);
  const drag = (event: React.MouseEvent) => {
    if (!host || event.button !== 0) return;
    if ((event.target as Element).closest('button, [role="menubar"] *, input')) return;
    void startWindowDrag().catch(() => {});
  };
  return (
    <header
      className="pk-titlebar pk-chrome"
      data-pk-titlebar=""
      data-pk-drag-region=""
      onMouseDown={drag}
      onDoubleClick={(event) => {
        if (host && !(event.target as Element).closest('button')) void toggleMaximizeWindow().catch(() => {});
      }}
    >
      <MenuBar controller={controller} frame={frame} />
      <TitleLine doc={doc} controller={controller} />
      <div className="pk-titlebar-right">
        <ViewSwitch controller={controller} />
        {host && (
          <div className="pk-window-buttons">
            <WindowButton id="pk-window-minimize" label="Minimize" onAct={minimizeWindow} glyph={<path d="M1 5.5h9" />} />
            <WindowButton id="pk-window-maximize" label="Maximize" onAct={toggleMaximizeWindow} glyph={<rect x="1.5" y="1.5" width="8" height="8" />} />
            <WindowButton id="pk-window-close" label="Close" onAct={closeWindow} glyph={<path d="M1.5 1.5l8 8M9.5 1.5l-8 8" />} danger />
          </div>
        )}
      </div>
    </header>
  );
}

function WindowButton({ id, label, onAct, glyph, danger }: { id: string; label: string; onAct: () => Promise<unknown>; glyph: React.ReactNode; danger?: boolean }) {
  return (
    <button
      type="button"
      id={id}
      data-pk-window-button={label.toLowerCase()}
      className={`pk-window-button${danger ? ' is-close' : ''}`}
      aria-label={label}
      data-pk-tip={label}
      onClick={(event) => {
        event.currentTarget.blur();
        void onAct().catch(() => {});
      }}
    >
      <svg width="11" height="11" viewBox="0 0 11 11" fill="none" stroke="currentColor" strokeWidth="1" aria-hidden="true">
        {glyph}
      </svg>
    </button>
  );
}

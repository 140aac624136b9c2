/// Modals that load on first use, so they stay out of the first paint: command palette, shortcut
/// help, the open-URL dialog and the dialogs the controller raises.
import { useMemo, useRef, useState } from 'react';
import { ModalShell, useModalClose } from '../kit/ModalShell';
import type { DocumentController } from '../../model/controller/DocumentController';
import { canSave, normalizeUrl } from '../../model/rules';
import { useControllerState } from '../../model/controller/useController';
import { baseName } from '../../model/format';
import { NOT_BUILT, type ActionContext } from './actions';
import { rankPalette, readRecentUrls } from './logic';
import { paletteItems } from './paletteCommands';

export function CommandPalette({ ctx, onClose }: { ctx: ActionContext; onClose: () => void }) {
  const items = useMemo(() => paletteItems(ctx), [ctx]);
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const shown = useMemo(() => rankPalette(items, query), [items, query]);
  const list = useRef<HTMLUListElement>(null);
  return (
    <ModalShell label="Command palette" onClose={onClose} width={560} align="top" className="pk-palette">
      <PaletteBody
        query={query}
        setQuery={(q) => {
          setQuery(q);
          setSelected(0);
        }}
        shown={shown}
        selected={Math.min(selected, Math.max(0, shown.length - 1))}
        setSelected={setSelected}
        list={list}
        onClose={onClose}
      />
    </ModalShell>
  );
}

function PaletteBody({
  query,
  setQuery,
  shown,
  selected,
  setSelected,
  list,
  onClose,
}: {
  query: string;
  setQuery: (q: string) => void;
  shown: ReturnType<typeof paletteItems>;
  selected: number;
  setSelected: (n: number) => void;
  list: React.RefObject<HTMLUListElement | null>;
  onClose: () => void;
}) {
  const run = (index: number) => {
    const item = shown[index];
    if (!item) return;
    onClose();
    item.run();
  };
  return (
    <div className="pk-palette-body">
      <input
        className="pk-palette-input"
        placeholder="Go to a file or run a command…"
        aria-label="Go to a file or run a command…"
        value={query}
        autoFocus
        onChange={(event) => setQuery(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
            event.preventDefault();
            const next = Math.max(0, Math.min(shown.length - 1, selected + (event.key === 'ArrowDown' ? 1 : -1)));
            setSelected(next);
            list.current?.children[next]?.scrollIntoView({ block: 'nearest' });
          } else if (event.key === 'Enter') {
            event.preventDefault();
            run(selected);
          }
        }}
      />
      {shown.length === 0 ? (
        <p className="pk-palette-empty">No matches.</p>
      ) : (
        <ul ref={list} className="pk-palette-list" role="listbox" aria-label="Commands">
          {shown.map((item, index) => (
            <li
              key={item.id}
              role="option"
              aria-selected={index === selected}
              data-pk-palette-item={item.id}
              className={`pk-palette-item${index === selected ? ' is-selected' : ''}`}
              onMouseMove={() => index !== selected && setSelected(index)}
              onMouseDown={(event) => {
                event.preventDefault();
                run(index);
              }}
            >
              <span className="pk-palette-label">{item.label}</span>
              {item.hint && <span className="pk-palette-hint">{item.hint}</span>}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

const HELP: Array<[string, Array<[string, string]>]> = [
  [
    'Files & tabs',
    [
      ['Ctrl N', 'New text document'],
      ['Ctrl O', 'Open file…'],
      ['Ctrl W', 'Close tab'],
      ['Ctrl Shift T', 'Reopen closed tab'],
      ['Ctrl Tab', 'Next tab'],
      ['Ctrl Shift Tab', 'Previous tab'],
      ['Ctrl 1–9', 'Jump to tab (9 = last)'],
      ['Ctrl E', 'Toggle sidebar'],
    ],
  ],
  [
    'Edit & save',
    [
      ['Ctrl S', 'Save'],
      ['Ctrl Shift S', 'Save as…'],
      ['Ctrl P', 'Print'],
      ['Ctrl F', 'Find'],
      ['F3', 'Find next'],
      ['Shift F3', 'Find previous'],
      ['Ctrl H', 'Replace'],
      ['Alt Z', 'Toggle word wrap'],
    ],
  ],
  [
    'View',
    [
      ['Ctrl 0', 'Reset font size'],
      ['Ctrl Scroll', 'Zoom document'],
      ['Ctrl Shift F', 'Distraction-free reading'],
      ['Ctrl Shift P', 'Command palette'],
      ['?', 'This help'],
      ['Esc', 'Close find / dialog / help'],
    ],
  ],
];

export function ShortcutHelp({ onClose }: { onClose: () => void }) {
  return (
    <ModalShell label="Keyboard shortcuts" onClose={onClose} width={620} className="pk-help">
      <HelpBody />
    </ModalShell>
  );
}

function HelpBody() {
  const close = useModalClose();
  return (
    <div className="pk-dialog">
      <div className="pk-dialog-header">
        <h2 className="pk-dialog-title">Keyboard shortcuts</h2>
        <button type="button" className="pk-icon-button" aria-label="Close" title="Close" onClick={close}>
          ✕
        </button>
      </div>
      <div className="pk-help-sections">
        {HELP.map(([section, rows]) => (
          <section key={section} className="pk-help-section">
            <h3>{section}</h3>
            <dl>
              {rows.map(([keys, text]) => (
                <div key={keys} className="pk-help-row">
                  <dt>
                    {keys.split(' ').map((k) => (
                      <kbd key={k}>{k}</kbd>
                    ))}
                  </dt>
                  <dd>{text}</dd>
                </div>
              ))}
            </dl>
          </section>
        ))}
      </div>
    </div>
  );
}

export function OpenUrlDialog({ onClose, onOpen }: { onClose: () => void; onOpen: (url: string) => void }) {
  return (
    <ModalShell label="Open URL" onClose={onClose} width={460}>
      <OpenUrlBody onOpen={onOpen} />
    </ModalShell>
  );
}

function OpenUrlBody({ onOpen }: { onOpen: (url: string) => void }) {
  const close = useModalClose();
  const [text, setText] = useState('');
  const [invalid, setInvalid] = useState(false);
  const recent = useMemo(readRecentUrls, []);
  const submit = (value: string) => {
    const trimmed = value.trim();
    if (trimmed === '') return;
    const url = normalizeUrl(trimmed);
    if (!url) {
      setInvalid(true);
      return;
    }
    close();
    onOpen(url);
  };
  return (
    <div className="pk-dialog">
      <h2 className="pk-dialog-title">Open URL</h2>
      <p className="pk-dialog-text">Open a localhost preview, staging site, or web URL in a Paperlark tab.</p>
      <input
        className={`pk-input pk-url-input${invalid ? ' is-invalid' : ''}`}
        placeholder="localhost:5173 or staging.example.com"
        aria-label="URL"
        aria-invalid={invalid}
        value={text}
        autoFocus
        onChange={(event) => {
          setText(event.target.value);
          setInvalid(false);
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            submit(text);
          }
        }}
      />
      {invalid && <p className="pk-field-error">Enter an http(s) URL, localhost preview, or bare domain.</p>}
      {recent.length > 0 && (
        <div className="pk-url-recent">
          <div className="pk-sidebar-heading">Recent</div>
          {recent.map((url) => (
            <button key={url} type="button" className="pk-link pk-url-recent-item" onClick={() => submit(url)}>
              {url}
            </button>
          ))}
        </div>
      )}
      <div className="pk-dialog-buttons">
        <button type="button" className="pk-button" onClick={close}>
          Cancel
        </button>
        <button type="button" className="pk-button is-primary" onClick={() => submit(text)}>
          Open
        </button>
      </div>
    </div>
  );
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
            {
              label: 'Save',
              primary: true,
              ...(canSave(saveDoc.format) ? {} : { disabled: true, title: NOT_BUILT.save }),
              act: () => void controller.onSave(saveDoc).then((saved) => saved && controller.closeNow(saved)),
            },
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


/// The dialogs of an HTML tab's page buffers: the pages dialog (before closing the tab, or when
/// saving with several unsaved pages) and the page conflict (a page changed on disk while edited).
import { useSyncExternalStore } from 'react';
import type { DocumentController } from '../../model/controller/DocumentController';
import { baseName } from '../../model/format';
import { ModalShell, useModalClose } from '../kit/ModalShell';

function Buttons({ buttons }: { buttons: Array<{ label: string; primary?: boolean; danger?: boolean; title?: string; act: () => void }> }) {
  const close = useModalClose();
  return (
    <div className="pk-dialog-buttons">
      {buttons.map((b) => (
        <button
          key={b.label}
          type="button"
          className={`pk-button${b.primary ? ' is-primary' : ''}${b.danger ? ' is-danger' : ''}`}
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
  );
}

export function PageDialogs({ controller }: { controller: DocumentController }) {
  const pages = controller.pages;
  const state = useSyncExternalStore(pages.store.subscribe, pages.store.getState);
  const { ask, conflict } = state;
  const dirty = ask ? pages.dirtyPages(ask.entry) : [];
  const active = ask ? (pages.entry(ask.entry).activePage ?? ask.entry) : '';
  const n = dirty.length;
  return (
    <>
      {ask && (
        <ModalShell label={ask.mode === 'close' ? 'Save changes before closing?' : 'Unsaved pages'} onClose={pages.dismissAsk} width={480}>
          <div className="pk-dialog" data-pk-pages-dialog={ask.mode}>
            <h2 className="pk-dialog-title">{ask.mode === 'close' ? 'Save changes before closing?' : 'Unsaved pages'}</h2>
            <p className="pk-dialog-text">
              {`“${baseName(ask.entry)}” has ${n} unsaved page${n === 1 ? '' : 's'}${ask.mode === 'close' ? ' — choose what to save before closing this tab.' : '.'}`}
            </p>
            <ul className="pk-dialog-list" data-pk-dirty-pages="">
              {dirty.map((page) => (
                <li key={page.path}>{`${page.name} *`}</li>
              ))}
            </ul>
            <Buttons
              buttons={[
                { label: 'Cancel', act: () => {} },
                { label: 'Discard all', danger: true, act: () => void pages.answer('discard') },
                { label: 'Save current', title: `Save ${baseName(active)}`, act: () => void pages.answer('current') },
                { label: 'Save all', primary: true, act: () => void pages.answer('all') },
              ]}
            />
          </div>
        </ModalShell>
      )}
      {conflict && (
        <ModalShell label="File changed on disk" onClose={pages.dismissConflict} width={460} role="alertdialog">
          <div className="pk-dialog" data-pk-page-conflict="">
            <h2 className="pk-dialog-title">File changed on disk</h2>
            <p className="pk-dialog-text">
              {`“${baseName(conflict.page)}” changed outside Paperlark while you have unsaved edits. Reload from disk to discard your edits, or keep your version and ignore the on-disk change.`}
            </p>
            <Buttons
              buttons={[
                { label: 'Keep my changes', act: () => {} },
                { label: 'Reload from disk', primary: true, act: () => void pages.reloadConflict() },
              ]}
            />
          </div>
        </ModalShell>
      )}
    </>
  );
}

/// The sidebar's floating menus (new/open, recent, tab options), loaded on first use.
import { useEffect, type ReactNode } from 'react';
import { copyText } from '../../model/clipboard';
import { revealInFileExplorer, type RecentEntry } from '../../host';
import type { DocumentController } from '../../model/controller/DocumentController';
import { useControllerState } from '../../model/controller/useController';
import { openFromClipboard } from '../frame/actions';
import { errorText } from '../../model/text';
import { notify } from '../../model/toasts';
import { Badge } from './Badge';
import { asFormat, copyTextFor, isLocalPath, RECENT_SHOWN, type CopyKind } from './logic';
import { Popover } from './Popover';

export interface TabMenu {
  path: string;
  left: number;
  top: number;
}

export function NewMenu({
  controller,
  onOpenUrl,
  onClose,
  ignore,
}: {
  controller: DocumentController;
  onOpenUrl: () => void;
  onClose: () => void;
  ignore: HTMLElement | null;
}) {
  const items: Array<[string, () => void] | null> = [
    ['New text', () => void controller.newDocument('txt')],
    ['New Markdown', () => void controller.newDocument('md')],
    ['New DOCX', () => void controller.newDocument('docx')],
    null,
    ['Open file…', () => void controller.onOpenDialog()],
    ['Open URL…', onOpenUrl],
    ['From clipboard', () => openFromClipboard(controller)],
  ];
  return (
    <Popover label="New or open document" className="is-anchored" onClose={onClose} ignore={ignore}>
      {items.map((item, i) => (item ? <PopItem key={item[0]} label={item[0]} run={item[1]} close={onClose} /> : <Separator key={i} />))}
    </Popover>
  );
}

export function RecentList({ controller, onClose, ignore }: { controller: DocumentController; onClose: () => void; ignore: HTMLElement | null }) {
  const recents = useControllerState(controller, (s) => s.recents);
  const shown = recents.slice(0, RECENT_SHOWN);
  return (
    <Popover label="Recent documents" className="is-anchored pk-side-recent" onClose={onClose} ignore={ignore}>
      <div className="pk-sidebar-heading">Recent</div>
      {shown.length === 0 && <p className="pk-sidebar-empty">Nothing yet.</p>}
      {shown.map((entry: RecentEntry) => (
        <PopItem key={entry.token} label={entry.displayName} run={() => void controller.openRecent(entry)} close={onClose}>
          <Badge format={asFormat(entry.format)} path={null} />
        </PopItem>
      ))}
    </Popover>
  );
}

export function TabMenuPanel({ controller, menu, onClose }: { controller: DocumentController; menu: TabMenu; onClose: () => void }) {
  const doc = controller.find(menu.path);
  const docs = useControllerState(controller, (s) => s.docs);
  const pinned = useControllerState(controller, (s) => s.pinnedPaths.has(menu.path));
  useEffect(() => {
    if (!doc) onClose();
  }, [doc, onClose]);
  if (!doc) return null;
  const web = doc.format === 'web';
  const local = isLocalPath(doc.path) && !web;
  const localPaths = docs.filter((d) => d.format !== 'web' && isLocalPath(d.path)).map((d) => d.path);
  const copy = (kind: CopyKind) => () => {
    const text = copyTextFor(kind, doc.path, doc.web?.url, localPaths);
    void copyText(text).then((ok) =>
      ok ? notify('Copied to clipboard', 'success') : notify("Couldn't copy to clipboard", 'error'),
    );
  };
  const items: Array<[string, () => void] | null> = [
    ['Open', () => controller.activate(doc.path)],
    ['Close', () => controller.requestClose(doc.path)],
    ['Close all', () => controller.closeAll()],
  ];
  if (local) items.push([pinned ? 'Unpin' : 'Pin', () => void controller.togglePin(doc.path).catch((e) => notify(errorText(e), 'error'))]);
  items.push(null, web ? ['Copy URL', copy('url')] : ['Copy Path', copy('path')]);
  if (local) {
    items.push(
      ['Copy Relative Path', copy('relative')],
      ['Copy File Name', copy('name')],
      ['Copy Folder Path', copy('folder')],
      ['Copy Breadcrumbs Path', copy('breadcrumbs')],
      null,
      ['Reveal in File Explorer', () => void revealInFileExplorer(doc.path).catch((e) => notify(errorText(e), 'error'))],
    );
  }
  return (
    <Popover
      label={`${controller.titleFor(doc)} tab options`}
      className="pk-side-tabmenu"
      style={{ left: menu.left, top: menu.top }}
      onClose={onClose}
    >
      {items.map((item, i) => (item ? <PopItem key={item[0]} label={item[0]} run={item[1]} close={onClose} /> : <Separator key={i} />))}
    </Popover>
  );
}

function PopItem({ label, run, close, children }: { label: string; run: () => void; close: () => void; children?: ReactNode }) {
  return (
    <button
      type="button"
      role="menuitem"
      className="pk-side-item"
      onClick={() => {
        close();
        run();
      }}
    >
      {children}
      <span>{label}</span>
    </button>
  );
}

const Separator = () => <div role="separator" className="pk-side-separator" />;

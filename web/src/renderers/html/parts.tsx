/// The smaller pieces of the HTML view: its context menu and the blocked-link prompt.
import { useEffect } from 'react';
import type { ContextTarget } from './messages';

export interface MenuState {
  target: ContextTarget;
  x: number;
  y: number;
}

const copy = (text: string) => void navigator.clipboard?.writeText(text).catch(() => {});

export function ContextMenu({
  menu,
  onClose,
  onOpenLink,
  onViewSource,
  onDevtools,
}: {
  menu: MenuState;
  onClose: () => void;
  onOpenLink: (href: string) => void;
  onViewSource: (target: ContextTarget) => void;
  onDevtools: () => void;
}) {
  useEffect(() => {
    const key = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      onClose();
    };
    window.addEventListener('keydown', key, true);
    window.addEventListener('resize', onClose);
    return () => {
      window.removeEventListener('keydown', key, true);
      window.removeEventListener('resize', onClose);
    };
  }, [onClose]);
  const { target } = menu;
  const x = Math.max(8, Math.min(menu.x, window.innerWidth - 140));
  const y = Math.max(8, Math.min(menu.y, window.innerHeight - 64));
  const item = (label: string, act: () => void) => (
    <button
      type="button"
      role="menuitem"
      className="pk-html-menu-item"
      onClick={() => {
        onClose();
        act();
      }}
    >
      {label}
    </button>
  );
  return (
    <>
      <button type="button" className="pk-html-menu-backdrop" aria-label="Close HTML context menu" onClick={onClose} onContextMenu={(e) => { e.preventDefault(); onClose(); }} />
      <div className="pk-html-menu" role="menu" style={{ left: x, top: y }} data-pk-html-menu="">
        {item('Copy', () => copy(target.selectedText || target.text))}
        {target.href && item('Open link in new tab', () => onOpenLink(target.href))}
        {target.href && item('Copy link address', () => copy(target.href))}
        {target.src && item('Copy image address', () => copy(target.src))}
        {item('View source', () => onViewSource(target))}
        {item('Open DevTools', onDevtools)}
      </div>
    </>
  );
}

export const UNRESOLVED_LINK = 'Paperlark could not resolve that linked local file inside this site folder.';
/** A link to an address the desktop does not open for a page (file:, data:, ftp: and the like). */
export const REFUSED_LINK = 'Paperlark opens only web and mail addresses outside the site, and local files through the site folder.';

export interface LinkPrompt {
  href: string;
  reason: string;
  title: string;
}

export function BlockedLinkPrompt({ href, reason, title, onLocate, onDismiss }: LinkPrompt & { onLocate: () => void; onDismiss: () => void }) {
  return (
    <div className="pk-html-prompt" role="alertdialog" aria-label={title} data-pk-blocked-link="">
      <h3>{title}</h3>
      <p>{`${reason} Locate it manually, copy the link, or dismiss this prompt.`}</p>
      <code>{href}</code>
      <div className="pk-html-prompt-buttons">
        <button type="button" className="pk-button is-primary" onClick={onLocate}>
          Locate file…
        </button>
        <button type="button" className="pk-button" onClick={() => copy(href)}>
          Copy link
        </button>
        <button type="button" className="pk-button" onClick={onDismiss}>
          Dismiss
        </button>
      </div>
    </div>
  );
}

/// The control kit that the frame and the renderers share: menu button and menu item and colour
/// grid here; toolbar buttons, separator and group in toolbar.tsx and the preview toolbar and
/// message panel in preview.tsx, apart so that they load with the views that use them, not with
/// the frame. Every kit button acts on mouse press and cancels the press's default, so the document
/// keeps focus and selection.
import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { keyActivate, press } from './press';

export interface MenuButtonProps {
  label: string;
  tooltip?: string;
  minWidth?: number;
  panelWidth?: number;
  disabled?: boolean;
  variant?: 'control' | 'menu';
  accelerator?: string;
  id?: string;
  children: ReactNode;
}

const MenuCloseContext = createContext<() => void>(() => {});

/** A button with a panel of items below it. */
export function MenuButton({ label, tooltip, minWidth = 96, panelWidth, disabled, variant = 'control', accelerator, id, children }: MenuButtonProps) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<CSSProperties>({});
  const close = useCallback(() => setOpen(false), []);

  useLayoutEffect(() => {
    if (!open || !button.current) return;
    const rect = button.current.getBoundingClientRect();
    const width = Math.min(Math.max(panelWidth ?? 0, rect.width), window.innerWidth - 16);
    setPosition({ left: Math.min(rect.left, window.innerWidth - width - 8), top: rect.bottom + 2, minWidth: width, maxWidth: window.innerWidth - 16 });
  }, [open, panelWidth]);

  // Opened from the keyboard, the panel takes the focus; opened with the mouse, the document keeps
  // it (so Cut and Copy still act on its selection) and the panel's keys are caught at the window.
  const openedBy = useRef<'mouse' | 'keyboard'>('mouse');
  const openWith = useCallback((how: 'mouse' | 'keyboard') => {
    openedBy.current = how;
    setOpen(true);
  }, []);

  useEffect(() => {
    if (!open) return;
    const previous = document.activeElement as HTMLElement | null;
    let focusMoved = openedBy.current === 'keyboard';
    const items = () => Array.from(panel.current?.querySelectorAll<HTMLButtonElement>('button:not([disabled])') ?? []);
    if (openedBy.current === 'keyboard') items()[0]?.focus();
    const activate = (item: HTMLButtonElement | undefined) =>
      item?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0 }));
    const onDown = (event: MouseEvent) => {
      const target = event.target as Node;
      if (panel.current?.contains(target) || button.current?.contains(target)) return;
      setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      const list = items();
      const index = list.indexOf(document.activeElement as HTMLButtonElement);
      let handled = true;
      if (event.key === 'Escape') {
        setOpen(false);
      } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        const step = event.key === 'ArrowDown' ? 1 : -1;
        const from = index < 0 ? (step === 1 ? -1 : 0) : index;
        focusMoved = true;
        list[(from + step + list.length) % list.length]?.focus();
      } else if (event.key === 'Enter' && index >= 0) {
        activate(list[index]);
      } else if (/^[a-z0-9]$/i.test(event.key) && !event.altKey && !event.ctrlKey && !event.metaKey) {
        const letter = event.key.toLowerCase();
        const match = list.find((item) => (item.dataset.pkLabel ?? item.textContent ?? '').replace(/^✓\s*/, '').toLowerCase().startsWith(letter));
        if (match) activate(match);
        else handled = false;
      } else {
        handled = false;
      }
      if (!handled) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    const onResize = () => setOpen(false);
    window.addEventListener('mousedown', onDown, true);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('resize', onResize);
      // Focus that moved into the panel goes back where it was once the panel is gone.
      if (!focusMoved || !previous?.isConnected) return;
      const now = document.activeElement;
      // The panel as it is at cleanup (none once it has closed), not as it was when it opened.
      // eslint-disable-next-line react-hooks/exhaustive-deps
      if (!now || now === document.body || panel.current?.contains(now)) previous.focus();
    };
  }, [open]);

  useEffect(() => {
    if (!accelerator || disabled) return;
    const letter = accelerator.toLowerCase();
    const onKey = (event: KeyboardEvent) => {
      if (event.altKey && !event.ctrlKey && !event.metaKey && event.key.toLowerCase() === letter) {
        event.preventDefault();
        openWith('keyboard');
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [accelerator, disabled, openWith]);

  return (
    <>
      <button
        ref={button}
        id={id}
        type="button"
        className={`pk-menu-button is-${variant}${open ? ' is-open' : ''}`}
        style={{ minWidth: variant === 'control' ? minWidth : undefined }}
        title={tooltip}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={disabled}
        onMouseDown={press(() => (open ? setOpen(false) : openWith('mouse')))}
        onKeyDown={keyActivate(() => (open ? setOpen(false) : openWith('keyboard')))}
      >
        {label}
      </button>
      {open &&
        createPortal(
          <div ref={panel} className="pk-menu-panel" role="menu" aria-label={label} style={{ ...position, position: 'fixed' }}>
            <MenuCloseContext.Provider value={close}>{children}</MenuCloseContext.Provider>
          </div>,
          document.body,
        )}
    </>
  );
}

export interface MenuItemProps {
  label: string;
  active?: boolean;
  hint?: string;
  disabled?: boolean;
  title?: string;
  onAct: () => void;
}

export function MenuItem({ label, active, hint, disabled, title, onAct }: MenuItemProps) {
  const close = useContext(MenuCloseContext);
  const act = () => {
    if (disabled) return;
    close();
    onAct();
  };
  return (
    <button
      type="button"
      role="menuitem"
      className={`pk-menu-item${active ? ' is-active' : ''}`}
      data-pk-label={label}
      disabled={disabled}
      title={title}
      onMouseDown={press(act)}
      onKeyDown={keyActivate(act)}
    >
      <span className="pk-menu-check" aria-hidden="true">{active ? '✓' : ''}</span>
      <span className="pk-menu-label">{label}</span>
      {hint && <span className="pk-menu-hint">{hint}</span>}
    </button>
  );
}

export interface ColorGridProps {
  colors: Array<{ name: string; hex: string }>;
  onPick: (hex: string) => void;
  onClear?: () => void;
  clearLabel?: string;
}

export function ColorGrid({ colors, onPick, onClear, clearLabel = 'Automatic' }: ColorGridProps) {
  return (
    <div className="pk-color-grid">
      {onClear && (
        <button type="button" className="pk-color-clear" onMouseDown={press(onClear)}>
          {clearLabel}
        </button>
      )}
      <div className="pk-color-swatches" style={{ gridTemplateColumns: 'repeat(8, 1fr)' }}>
        {colors.map((color) => (
          <button
            key={color.hex + color.name}
            type="button"
            className="pk-color-swatch"
            aria-label={color.name}
            title={color.name}
            style={{ background: color.hex }}
            onMouseDown={press(() => onPick(color.hex))}
          />
        ))}
      </div>
    </div>
  );
}

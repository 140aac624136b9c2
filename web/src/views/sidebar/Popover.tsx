/// A small floating panel of the sidebar (new/open menu, recent list, tab menu): it closes at once
/// after an item runs and after an 80 ms exit animation on a click outside it.
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';

export const EXIT_MS = 80;

export function Popover({
  label,
  role = 'menu',
  className = '',
  style,
  onClose,
  ignore,
  children,
}: {
  label: string;
  role?: 'menu' | 'dialog';
  className?: string;
  style?: CSSProperties;
  onClose: () => void;
  /** An element whose presses do not count as outside (the button that toggles the panel). */
  ignore?: HTMLElement | null;
  children: ReactNode;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [leaving, setLeaving] = useState(false);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    let timer = 0;
    const outside = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (!target || ref.current?.contains(target) || ignore?.contains(target)) return;
      setLeaving(true);
      timer = window.setTimeout(() => closeRef.current(), EXIT_MS);
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeRef.current();
    };
    document.addEventListener('pointerdown', outside, true);
    document.addEventListener('keydown', key);
    return () => {
      window.clearTimeout(timer);
      document.removeEventListener('pointerdown', outside, true);
      document.removeEventListener('keydown', key);
    };
  }, [ignore]);
  // Opened from the keyboard, the first item takes the focus; opened with the mouse, the focus stays.
  const fromKeyboard = useRef(ignore?.matches(':focus-visible') ?? false);
  useEffect(() => {
    if (fromKeyboard.current) ref.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus({ preventScroll: true });
  }, []);
  return (
    <div
      ref={ref}
      role={role}
      aria-label={label}
      className={`pk-side-popover ${className}${leaving ? ' is-leaving' : ''}`}
      style={style}
      onContextMenu={(event) => event.preventDefault()}
    >
      {children}
    </div>
  );
}

/// Tooltips of icon buttons: the element's `data-pk-tip` text in a small bubble below it, after a
/// short delay, or at once inside an element marked `data-pk-instant-tips`.
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';

export const TOOLTIP_DELAY_MS = 500;

export function TooltipLayer() {
  const [tip, setTip] = useState<{ text: string; x: number; y: number } | null>(null);
  useEffect(() => {
    let timer = 0;
    let current: Element | null = null;
    const hide = () => {
      current = null;
      window.clearTimeout(timer);
      setTip(null);
    };
    const over = (event: MouseEvent) => {
      const element = event.target instanceof Element ? event.target.closest('[data-pk-tip]') : null;
      if (element === current) return;
      hide();
      if (!element) return;
      current = element;
      const delay = element.closest('[data-pk-instant-tips]') ? 0 : TOOLTIP_DELAY_MS;
      timer = window.setTimeout(() => {
        if (!element.isConnected) return;
        const rect = element.getBoundingClientRect();
        const x = Math.min(window.innerWidth - 8, Math.max(8, rect.left + rect.width / 2));
        setTip({ text: element.getAttribute('data-pk-tip') ?? '', x, y: rect.bottom + 6 });
      }, delay);
    };
    window.addEventListener('mouseover', over);
    window.addEventListener('mousedown', hide, true);
    window.addEventListener('keydown', hide, true);
    window.addEventListener('blur', hide);
    return () => {
      hide();
      window.removeEventListener('mouseover', over);
      window.removeEventListener('mousedown', hide, true);
      window.removeEventListener('keydown', hide, true);
      window.removeEventListener('blur', hide);
    };
  }, []);
  if (!tip || tip.text === '') return null;
  return createPortal(
    <div className="pk-tooltip" role="tooltip" style={{ left: tip.x, top: tip.y }}>
      {tip.text}
    </div>,
    document.body,
  );
}

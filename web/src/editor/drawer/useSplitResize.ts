import { useCallback, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { drawerPercent } from './splitPercent';

/**
 * Dragging the divider: from a press on it until the release, every pointer move sets the drawer's
 * share of the container (clamped, in whole percent). Returns the divider's pointer-down handler.
 */
export function useSplitResize(container: RefObject<HTMLElement | null>, setPercent: (percent: number) => void) {
  return useCallback(
    (event: ReactPointerEvent) => {
      event.preventDefault();
      const move = (moved: PointerEvent) => {
        const box = container.current?.getBoundingClientRect();
        if (!box) return;
        const percent = drawerPercent(box.left, box.width, moved.clientX);
        if (percent !== null) setPercent(percent);
      };
      const end = () => {
        window.removeEventListener('pointermove', move);
        window.removeEventListener('pointerup', end);
        window.removeEventListener('pointercancel', end);
      };
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', end);
      window.addEventListener('pointercancel', end);
    },
    [container, setPercent],
  );
}

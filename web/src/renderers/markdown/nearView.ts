/// Work deferred until an element comes near the visible part of its scrolling element (a table of
/// contents group built, a code block highlighted): one observer per scrolling element.

/** How far outside the visible part an element counts as near. */
export const NEAR_PX = 1500;

interface Watcher {
  near: () => void;
  far?: () => void;
}

const observers = new WeakMap<Element, { observer: IntersectionObserver; reveal: Map<Element, Watcher> }>();

/**
 * Calls `show` whenever the element comes near the visible part of its scrolling element, and
 * `away` (if given) whenever it leaves that neighbourhood.
 */
export function whenNear(element: Element, show: () => void, away?: () => void): () => void {
  const root = element.closest('[data-document-scroll]') ?? document.documentElement;
  let entry = observers.get(root);
  if (!entry) {
    const reveal = new Map<Element, Watcher>();
    const observer = new IntersectionObserver(
      (records) => {
        for (const record of records) {
          const watcher = reveal.get(record.target);
          if (record.isIntersecting) watcher?.near();
          else watcher?.far?.();
        }
      },
      { root: root === document.documentElement ? null : root, rootMargin: `${NEAR_PX}px 0px` },
    );
    entry = { observer, reveal };
    observers.set(root, entry);
  }
  const { observer, reveal } = entry;
  reveal.set(element, { near: show, far: away });
  observer.observe(element);
  return () => {
    reveal.delete(element);
    observer.unobserve(element);
  };
}

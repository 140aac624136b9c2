/// Work deferred until an element comes near the visible part of its scrolling element (a table of
/// contents group built, a code block highlighted): one observer per scrolling element.

/** How far outside the visible part an element counts as near. */
export const NEAR_PX = 1500;

const observers = new WeakMap<Element, { observer: IntersectionObserver; reveal: Map<Element, () => void> }>();

/** Calls `show` once the element comes near the visible part of its scrolling element. */
export function whenNear(element: Element, show: () => void): () => void {
  const root = element.closest('[data-document-scroll]') ?? document.documentElement;
  let entry = observers.get(root);
  if (!entry) {
    const reveal = new Map<Element, () => void>();
    const observer = new IntersectionObserver(
      (records) => {
        for (const record of records) if (record.isIntersecting) reveal.get(record.target)?.();
      },
      { root: root === document.documentElement ? null : root, rootMargin: `${NEAR_PX}px 0px` },
    );
    entry = { observer, reveal };
    observers.set(root, entry);
  }
  const { observer, reveal } = entry;
  reveal.set(element, show);
  observer.observe(element);
  return () => {
    reveal.delete(element);
    observer.unobserve(element);
  };
}

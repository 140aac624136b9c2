// jsdom lays nothing out, and its text ranges have no rectangles; the source editor measures them
// (selection and cursor layers), so they are given empty ones.
if (typeof Range !== 'undefined') {
  const empty = () => ({ x: 0, y: 0, width: 0, height: 0, top: 0, right: 0, bottom: 0, left: 0, toJSON: () => ({}) }) as DOMRect;
  if (!Range.prototype.getClientRects) Range.prototype.getClientRects = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
  if (!Range.prototype.getBoundingClientRect) Range.prototype.getBoundingClientRect = empty;
}

// pdf.js makes a DOMMatrix when its module loads; jsdom has none (pages are drawn in the browser tests).
if (typeof globalThis.DOMMatrix === 'undefined') {
  (globalThis as unknown as { DOMMatrix: unknown }).DOMMatrix = class DOMMatrix {};
}

/// The arithmetic of printing a PDF: which pages, in which order, at what size and resolution,
/// and the page rules that give each sheet its page's size.
import { MAX_CANVAS_PIXELS } from './viewMath';

/** Pictures are drawn at this many dots per inch (a PDF point is 1/72 inch). */
export const PRINT_DPI = 150;

export interface SheetSize {
  widthPt: number;
  heightPt: number;
}

/** Every page, first to last: the print dialog's own page ranges pick among them, one per sheet. */
export function printOrder(pageCount: number): number[] {
  const count = Number.isFinite(pageCount) ? Math.max(0, Math.floor(pageCount)) : 0;
  return Array.from({ length: count }, (_, i) => i + 1);
}

/**
 * The size a page prints at: its size at zoom 1 with its own rotation (the viewer's rotation is
 * a way of looking at the page, not part of the document), in points, to a hundredth.
 */
export function sheetSize(viewportWidth: number, viewportHeight: number): SheetSize {
  const round = (n: number) => Math.max(1, Math.round(n * 100) / 100);
  return { widthPt: round(viewportWidth), heightPt: round(viewportHeight) };
}

/**
 * The pixels of all the sheets of one print together. The print holds every picture at once, and
 * the web view's print decodes them all (four bytes a pixel): a 1,000-page book at 150 dpi would
 * take over 8 GB. Long documents are drawn at a lower resolution instead.
 */
export const PRINT_PIXEL_BUDGET = 400_000_000;

/** ... but never below this many dots per inch (text would not read). */
export const MIN_PRINT_DPI = 72;

/**
 * The scale from points to picture pixels for a page of a print of `pageCount` pages: PRINT_DPI,
 * less for a page too big for the pixel cap of one canvas, and less for a document too long for
 * the budget of the whole print (down to MIN_PRINT_DPI).
 */
export function printScale(size: SheetSize, pageCount = 1, dpi = PRINT_DPI): number {
  const area = Math.max(1, size.widthPt * size.heightPt);
  const share = Math.sqrt(PRINT_PIXEL_BUDGET / Math.max(1, pageCount) / area);
  return Math.min(dpi / 72, Math.sqrt(MAX_CANVAS_PIXELS / area), Math.max(MIN_PRINT_DPI / 72, share));
}

/** The picture's pixel size for a sheet (at least 1 × 1). */
export function pixelSize(size: SheetSize, scale: number): { width: number; height: number } {
  return { width: Math.max(1, Math.floor(size.widthPt * scale)), height: Math.max(1, Math.floor(size.heightPt * scale)) };
}

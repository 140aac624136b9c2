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

/** The scale from points to picture pixels: PRINT_DPI, less for pages too big for the pixel cap. */
export function printScale(size: SheetSize, dpi = PRINT_DPI): number {
  const wanted = dpi / 72;
  const area = Math.max(1, size.widthPt * size.heightPt);
  return Math.min(wanted, Math.sqrt(MAX_CANVAS_PIXELS / area));
}

/** The picture's pixel size for a sheet (at least 1 × 1). */
export function pixelSize(size: SheetSize, scale: number): { width: number; height: number } {
  return { width: Math.max(1, Math.floor(size.widthPt * scale)), height: Math.max(1, Math.floor(size.heightPt * scale)) };
}

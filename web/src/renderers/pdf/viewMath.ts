/// The viewer's arithmetic: zoom steps and bounds, typed values, fit factors, rotation and the
/// canvas output scale. Pure, so the tables in the unit tests cover it.

export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 5;
export const ZOOM_STEP = 0.15;
export const WHEEL_STEP = 0.1;
/** Room left around a fitted page, in CSS pixels, in each direction. */
export const FIT_MARGIN = 48;
/** No canvas holds more device pixels than this. */
export const MAX_CANVAS_PIXELS = 16_000_000;

export type FitMode = 'width' | 'page' | null;
export type Rotation = 0 | 90 | 180 | 270;

export interface Size {
  w: number;
  h: number;
}

export interface ViewRecord {
  page: number;
  scale: number;
  fit: FitMode;
  rotation: Rotation;
}

export const clampZoom = (zoom: number): number => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));

/** A zoom step: the current factor plus the step, rounded to two decimals, within the bounds. */
export function stepZoom(zoom: number, step: number): number {
  return clampZoom(Math.round((zoom + step) * 100) / 100);
}

/** Any angle as 0 … 359. */
export function normaliseAngle(degrees: number): number {
  const d = Math.round(degrees) % 360;
  return d < 0 ? d + 360 : d;
}

/** The viewer rotation turned by a quarter: always 0, 90, 180 or 270. */
export function turn(rotation: Rotation, by: 90 | -90): Rotation {
  return (Math.round(normaliseAngle(rotation + by) / 90) * 90) % 360 as Rotation;
}

/** A stored rotation as one the viewer uses (a quarter turn; anything else counts as 0). */
export function storedRotation(value: unknown): Rotation {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 0;
  const d = normaliseAngle(value);
  return d % 90 === 0 ? (d as Rotation) : 0;
}

/** The typed zoom field: a whole percentage within 25 … 500 as a factor, or null for no number. */
export function typedZoom(text: string): number | null {
  const value = Number.parseInt(text.trim(), 10);
  if (!Number.isFinite(value)) return null;
  return Math.min(500, Math.max(25, value)) / 100;
}

/** The typed page field: the page to go to, or null when the field should shake. */
export function typedPage(text: string, pageCount: number): number | null {
  const trimmed = text.trim();
  const value = trimmed === '' ? Number.NaN : Number(trimmed);
  if (!Number.isFinite(value) || value < 1) return null;
  if (pageCount > 0 && value > pageCount) return null;
  return Math.floor(value);
}

/** A size turned by the rotation (width and height swap for quarter turns). */
export function rotated(size: Size, rotation: number): Size {
  return rotation === 90 || rotation === 270 ? { w: size.h, h: size.w } : size;
}

/** The zoom that fits the base page (turned by the viewer rotation) into an area of this inner size. */
export function fitZoom(mode: 'width' | 'page', area: Size, base: Size, rotation: number): number {
  const page = rotated(base, rotation);
  const width = Math.max(1, area.w - FIT_MARGIN) / page.w;
  if (mode === 'width') return clampZoom(width);
  const height = Math.max(1, area.h - FIT_MARGIN) / page.h;
  return clampZoom(Math.min(width, height));
}

/** Device pixels per CSS pixel of a canvas of this CSS size: the pixel ratio, capped by the pixel budget. */
export function outputScale(width: number, height: number, devicePixelRatio: number | undefined): number {
  const ratio = Math.max(0.1, devicePixelRatio || 1);
  const area = Math.max(1, width * height);
  return Math.min(ratio, Math.sqrt(MAX_CANVAS_PIXELS / area));
}

/** The view a viewer starts with from a stored record (or nothing). */
export function initialViewOf(stored: unknown): { zoom: number | null; fit: FitMode; rotation: Rotation; page: number } {
  const view = (stored && typeof stored === 'object' ? stored : {}) as Record<string, unknown>;
  const rotation = storedRotation(view.rotation);
  const page = typeof view.page === 'number' && Number.isFinite(view.page) ? Math.max(1, Math.floor(view.page)) : 1;
  if (view.fit === 'width' || view.fit === 'page') return { zoom: null, fit: view.fit, rotation, page };
  if (typeof view.scale === 'number' && Number.isFinite(view.scale) && view.scale > 0) return { zoom: clampZoom(view.scale), fit: null, rotation, page };
  return { zoom: null, fit: 'width', rotation, page };
}

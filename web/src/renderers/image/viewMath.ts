/// The view of the image viewer: fitting the stage into the frame, pan limits and zooming about a
/// point. Pure, so that the frame's handlers and the tests share one arithmetic.

export interface Size {
  width: number;
  height: number;
}

export type ViewMode = 'fit' | 'actual' | 'free';

export interface ImageViewState {
  zoom: number;
  offsetX: number;
  offsetY: number;
  /** Degrees, a multiple of 90; it decides which way the stage is fitted. */
  rotation: number;
  flipX: boolean;
  flipY: boolean;
  mode: ViewMode;
}

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 8;
export const ZOOM_STEP = 1.2;
export const PAN_STEP = 44;

export const INITIAL_VIEW: ImageViewState = { zoom: 1, offsetX: 0, offsetY: 0, rotation: 0, flipX: false, flipY: false, mode: 'fit' };

export const clampZoom = (zoom: number): number => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));

/** The stage as it lies on screen: width and height swapped for a quarter turn. */
export function rotatedSize(stage: Size, rotation: number): Size {
  const quarter = Math.abs(normalizeRotation(rotation)) % 180 === 90;
  return quarter ? { width: stage.height, height: stage.width } : stage;
}

export function normalizeRotation(degrees: number): number {
  return ((Math.round(degrees / 90) * 90) % 360 + 360) % 360;
}

const empty = (size: Size) => !(size.width > 0) || !(size.height > 0);

export function fitZoom(frame: Size, stage: Size, rotation: number): number {
  if (empty(frame) || empty(stage)) return 1;
  const turned = rotatedSize(stage, rotation);
  return clampZoom(Math.min(frame.width / turned.width, frame.height / turned.height, 1));
}

export function fit(view: ImageViewState, frame: Size, stage: Size): ImageViewState {
  return { ...view, zoom: fitZoom(frame, stage, view.rotation), offsetX: 0, offsetY: 0, mode: 'fit' };
}

export function panLimits(view: ImageViewState, frame: Size, stage: Size): { x: number; y: number } {
  const turned = rotatedSize(stage, view.rotation);
  return {
    x: Math.max(0, (turned.width * view.zoom - frame.width) / 2),
    y: Math.max(0, (turned.height * view.zoom - frame.height) / 2),
  };
}

const within = (value: number, limit: number) => Math.min(limit, Math.max(-limit, value)) || 0;

export function clampView(view: ImageViewState, frame: Size, stage: Size): ImageViewState {
  const limits = panLimits(view, frame, stage);
  const offsetX = within(view.offsetX, limits.x);
  const offsetY = within(view.offsetY, limits.y);
  return offsetX === view.offsetX && offsetY === view.offsetY ? view : { ...view, offsetX, offsetY };
}

export function isPannable(view: ImageViewState, frame: Size, stage: Size): boolean {
  const turned = rotatedSize(stage, view.rotation);
  return turned.width * view.zoom > frame.width + 1 || turned.height * view.zoom > frame.height + 1;
}

/** After the frame or the stage changed size: a fitted view refits, any other is re-clamped. */
export function settle(view: ImageViewState, frame: Size, stage: Size): ImageViewState {
  return view.mode === 'fit' ? fit(view, frame, stage) : clampView(view, frame, stage);
}

export function actualSize(view: ImageViewState, frame: Size, stage: Size): ImageViewState {
  return clampView({ ...view, zoom: 1, offsetX: 0, offsetY: 0, mode: 'actual' }, frame, stage);
}

/** Zooms to `zoom` keeping the image point under `point` (frame coordinates) where it is. */
export function zoomAround(view: ImageViewState, zoom: number, point: { x: number; y: number }, frame: Size, stage: Size): ImageViewState {
  const next = clampZoom(zoom);
  const ratio = next / view.zoom;
  const cx = frame.width / 2;
  const cy = frame.height / 2;
  const offsetX = point.x - cx - (point.x - cx - view.offsetX) * ratio;
  const offsetY = point.y - cy - (point.y - cy - view.offsetY) * ratio;
  return clampView({ ...view, zoom: next, offsetX, offsetY, mode: 'free' }, frame, stage);
}

export const zoomAroundCentre = (view: ImageViewState, zoom: number, frame: Size, stage: Size): ImageViewState =>
  zoomAround(view, zoom, { x: frame.width / 2, y: frame.height / 2 }, frame, stage);

export function panBy(view: ImageViewState, dx: number, dy: number, frame: Size, stage: Size): ImageViewState {
  return clampView({ ...view, offsetX: view.offsetX + dx, offsetY: view.offsetY + dy, mode: 'free' }, frame, stage);
}

/** The wheel's zoom factor for a vertical delta. */
export const wheelFactor = (deltaY: number): number => Math.exp(-0.0015 * deltaY);

/** Turns the view with the edit (a quarter turn either way), refitting or re-clamping. */
export function rotateView(view: ImageViewState, by: number, frame: Size, stage: Size): ImageViewState {
  return settle({ ...view, rotation: normalizeRotation(view.rotation + by) }, frame, stage);
}

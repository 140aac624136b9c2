/// The edit record of the image viewer: what the user did to the picture (nothing touches the
/// file until it is saved), whether that counts as an edit, the colour filter it stands for, and
/// the undo and redo stacks of whole records.
import type { Size } from './viewMath';

export interface CropRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Adjustments {
  brightness: number;
  contrast: number;
  saturation: number;
  hue: number;
  grayscale: number;
  sepia: number;
  blur: number;
}

export interface TextOverlay {
  id: string;
  text: string;
  /** An interface font id, or a system font family name. */
  fontFamily: string;
  /** The box centre, as fractions of the image's width and height. */
  x: number;
  y: number;
  /** Box width in image pixels (at least 32). */
  width: number;
  /** Font size in image pixels (at least 8). */
  size: number;
  color: string;
  bold: boolean;
  angle: number;
}

export type ResizeSpec = { mode: 'original' } | { mode: 'percent' | 'width' | 'height'; value: number };

export interface ImageEditState {
  crop: CropRect | null;
  rotation: number;
  flipX: boolean;
  flipY: boolean;
  adjustments: Adjustments;
  text: TextOverlay[];
  resize: ResizeSpec;
}

export const DEFAULT_ADJUSTMENTS: Adjustments = { brightness: 100, contrast: 100, saturation: 100, hue: 0, grayscale: 0, sepia: 0, blur: 0 };

export const defaultEdits = (): ImageEditState => ({
  crop: null,
  rotation: 0,
  flipX: false,
  flipY: false,
  adjustments: { ...DEFAULT_ADJUSTMENTS },
  text: [],
  resize: { mode: 'original' },
});

/** Whether the record changes the picture (the export size alone does not). */
export function isEdited(edits: ImageEditState): boolean {
  if (edits.crop || edits.rotation !== 0 || edits.flipX || edits.flipY) return true;
  const adjust = edits.adjustments;
  if ((Object.keys(DEFAULT_ADJUSTMENTS) as (keyof Adjustments)[]).some((key) => adjust[key] !== DEFAULT_ADJUSTMENTS[key])) return true;
  return edits.text.some((overlay) => overlay.text.trim() !== '');
}

/** The CSS filter of the adjustments, used on screen and in the export alike. */
export function filterText(adjust: Adjustments): string {
  const parts = [
    `brightness(${adjust.brightness}%)`,
    `contrast(${adjust.contrast}%)`,
    `saturate(${adjust.saturation}%)`,
    `hue-rotate(${adjust.hue}deg)`,
    `grayscale(${adjust.grayscale}%)`,
    `sepia(${adjust.sepia}%)`,
  ];
  if (adjust.blur > 0) parts.push(`blur(${adjust.blur}px)`);
  return parts.join(' ');
}

/** The part of the image on show: the crop's size, else the image's (each side at least 1). */
export function stageSize(image: Size, crop: CropRect | null): Size {
  if (!crop) return image;
  return { width: Math.max(1, crop.width), height: Math.max(1, crop.height) };
}

// ---- crop rectangles --------------------------------------------------------------------------

export const CROP_RATIOS: readonly { label: string; ratio: number | null }[] = [
  { label: 'free', ratio: null },
  { label: '1:1', ratio: 1 },
  { label: '4:3', ratio: 4 / 3 },
  { label: '3:2', ratio: 3 / 2 },
  { label: '16:9', ratio: 16 / 9 },
  { label: '9:16', ratio: 9 / 16 },
];

const SHARE = 0.82;

/** A rectangle in whole pixels inside the image: sides at least 1 and at most the image's. */
export function normalizeCrop(rect: CropRect, image: Size): CropRect {
  const width = Math.min(image.width, Math.max(1, Math.round(rect.width)));
  const height = Math.min(image.height, Math.max(1, Math.round(rect.height)));
  const x = Math.min(image.width - width, Math.max(0, Math.round(rect.x)));
  const y = Math.min(image.height - height, Math.max(0, Math.round(rect.y)));
  return { x, y, width, height };
}

/** The rectangle the crop tool starts with: 82 % of the image, held to the ratio, centred. */
export function defaultCrop(image: Size, ratio: number | null): CropRect {
  let width = image.width * SHARE;
  let height = ratio ? width / ratio : image.height * SHARE;
  if (height > image.height * SHARE) {
    height = image.height * SHARE;
    width = ratio ? height * ratio : width;
  }
  return normalizeCrop({ x: (image.width - width) / 2, y: (image.height - height) / 2, width, height }, image);
}

// ---- history -----------------------------------------------------------------------------------

export interface EditHistory {
  current: ImageEditState;
  undo: ImageEditState[];
  redo: ImageEditState[];
}

export const freshHistory = (): EditHistory => ({ current: defaultEdits(), undo: [], redo: [] });

const same = (a: ImageEditState, b: ImageEditState) => JSON.stringify(a) === JSON.stringify(b);

/** One edit: a record equal to the current one changes nothing; any other clears redo. */
export function applyEdit(history: EditHistory, next: ImageEditState): EditHistory {
  if (same(history.current, next)) return history;
  return { current: next, undo: [...history.undo, history.current], redo: [] };
}

export function undoEdit(history: EditHistory): EditHistory {
  const previous = history.undo[history.undo.length - 1];
  if (!previous) return history;
  return { current: previous, undo: history.undo.slice(0, -1), redo: [...history.redo, history.current] };
}

export function redoEdit(history: EditHistory): EditHistory {
  const next = history.redo[history.redo.length - 1];
  if (!next) return history;
  return { current: next, undo: [...history.undo, history.current], redo: history.redo.slice(0, -1) };
}

/** Back to the untouched picture; an edited record can be had back with undo. */
export function resetEdits(history: EditHistory): EditHistory {
  if (!isEdited(history.current)) return { ...history, current: defaultEdits() };
  return { current: defaultEdits(), undo: [...history.undo, history.current], redo: [] };
}

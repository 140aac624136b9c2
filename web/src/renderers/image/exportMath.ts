/// The size of an export: the region kept, the factor of the export size and the pixel cap.
import type { CropRect, ImageEditState, ResizeSpec } from './editRecord';
import { rotatedSize, type Size } from './viewMath';

export const MAX_EXPORT_PIXELS = 50_000_000;

export interface ExportPlan {
  region: CropRect;
  factor: number;
  width: number;
  height: number;
}

export function exportFactor(resize: ResizeSpec, rotated: Size): number {
  let factor: number;
  switch (resize.mode) {
    case 'original':
      return 1;
    case 'percent':
      factor = resize.value / 100;
      break;
    case 'width':
      factor = resize.value / rotated.width;
      break;
    case 'height':
      factor = resize.value / rotated.height;
      break;
  }
  if (!Number.isFinite(factor)) return 1;
  return Math.min(8, Math.max(0.01, factor));
}

export function tooLargeMessage(pixels: number): string {
  const count = Number.isFinite(pixels) ? Math.round(pixels).toLocaleString() : String(pixels);
  return `image export is too large (${count} pixels)`;
}

/** The plan of an export, or the refusal text when it would exceed the cap. */
export function planExport(edits: ImageEditState, natural: Size): ExportPlan {
  const region = edits.crop ?? { x: 0, y: 0, width: natural.width, height: natural.height };
  const rotated = rotatedSize({ width: region.width, height: region.height }, edits.rotation);
  const factor = exportFactor(edits.resize, rotated);
  const width = Math.max(1, Math.round(rotated.width * factor));
  const height = Math.max(1, Math.round(rotated.height * factor));
  const pixels = width * height;
  if (!Number.isFinite(pixels) || pixels > MAX_EXPORT_PIXELS) throw new Error(tooLargeMessage(pixels));
  return { region, factor, width, height };
}

/** Greedy word wrap to `maxWidth` as `measure` reports it; a text without spaces stays whole. */
export function wrapWords(text: string, maxWidth: number, measure: (line: string) => number): string[] {
  const lines: string[] = [];
  for (const paragraph of text.split('\n')) {
    const words = paragraph.split(/\s+/).filter(Boolean);
    if (words.length === 0) {
      lines.push('');
      continue;
    }
    let line = words[0]!;
    for (const word of words.slice(1)) {
      const wider = `${line} ${word}`;
      if (measure(wider) <= maxWidth) line = wider;
      else {
        lines.push(line);
        line = word;
      }
    }
    lines.push(line);
  }
  return lines;
}

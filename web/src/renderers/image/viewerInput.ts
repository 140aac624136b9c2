/// Small rules of the viewer's input: the sideways wheel that steps through the folder, keys that
/// belong to form fields, and where a new caption goes.
import type { CropRect, TextOverlay } from './editRecord';
import type { Size } from './viewMath';

export const WHEEL_STEP = 60;
export const WHEEL_LOCK_MS = 320;

/** Sums sideways wheel input; every 60 units give one step, then 320 ms of quiet. */
export class WheelSteps {
  private total = 0;
  private lockedUntil = -Infinity;

  add(delta: number, now: number): 1 | -1 | null {
    if (now < this.lockedUntil) return null;
    this.total += delta;
    if (Math.abs(this.total) < WHEEL_STEP) return null;
    const step = this.total > 0 ? 1 : -1;
    this.total = 0;
    this.lockedUntil = now + WHEEL_LOCK_MS;
    return step;
  }
}

/** Whether a key event comes from a form field or editable content (their keys are their own). */
export function isFormTarget(target: EventTarget | null): boolean {
  if (!target || !(target as HTMLElement).tagName) return false;
  const element = target as HTMLElement;
  return element.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(element.tagName);
}

/** A new caption: white bold Inter, centred on the crop (or the picture), each next one a little
 *  further down and right. */
export function addOverlayAt(existing: readonly TextOverlay[], crop: CropRect | null, image: Size | null, stage: Size | null, id: string, fontFamily: string): TextOverlay {
  const width = stage ? Math.min(360, Math.max(160, Math.round(stage.width * 0.42))) : 240;
  let cx = 0.5;
  let cy = 0.5;
  if (crop && image) {
    cx = (crop.x + crop.width / 2) / image.width;
    cy = (crop.y + crop.height / 2) / image.height;
  }
  const shift = 0.035 * Math.min(existing.length, 6);
  return {
    id,
    text: 'Text',
    fontFamily,
    x: Math.min(0.85, cx + shift),
    y: Math.min(0.85, cy + shift),
    width,
    size: 56,
    color: '#ffffff',
    bold: true,
    angle: 0,
  };
}

/// The colour filter computed on pixels, for engines whose canvas takes a `filter` but does not
/// apply it (WebKitGTK): the same functions as the CSS filter of the stage, in the same order, each
/// clamped to 0 … 255 as a filter step is, on unpremultiplied sRGB values; blur as three box
/// passes, which approximate the Gaussian of the CSS blur, with transparent surroundings.
import { DEFAULT_ADJUSTMENTS, type Adjustments } from './editRecord';

type Matrix = [number, number, number, number, number, number, number, number, number];

interface Step {
  m: Matrix;
  /** Added after the matrix, in 0 … 255. */
  add: number;
}

const LUMA = [0.213, 0.715, 0.072] as const;

function saturate(s: number): Matrix {
  const [r, g, b] = LUMA;
  return [r + (1 - r) * s, g - g * s, b - b * s, r - r * s, g + (1 - g) * s, b - b * s, r - r * s, g - g * s, b + (1 - b) * s];
}

function hueRotate(degrees: number): Matrix {
  const a = (degrees * Math.PI) / 180;
  const c = Math.cos(a);
  const s = Math.sin(a);
  return [
    0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928,
    0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.14, 0.072 - c * 0.072 - s * 0.283,
    0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072,
  ];
}

function grayscale(amount: number): Matrix {
  const k = 1 - Math.min(1, amount);
  return [
    0.2126 + 0.7874 * k, 0.7152 - 0.7152 * k, 0.0722 - 0.0722 * k,
    0.2126 - 0.2126 * k, 0.7152 + 0.2848 * k, 0.0722 - 0.0722 * k,
    0.2126 - 0.2126 * k, 0.7152 - 0.7152 * k, 0.0722 + 0.9278 * k,
  ];
}

function sepia(amount: number): Matrix {
  const k = 1 - Math.min(1, amount);
  return [
    0.393 + 0.607 * k, 0.769 - 0.769 * k, 0.189 - 0.189 * k,
    0.349 - 0.349 * k, 0.686 + 0.314 * k, 0.168 - 0.168 * k,
    0.272 - 0.272 * k, 0.534 - 0.534 * k, 0.131 + 0.869 * k,
  ];
}

const scale = (a: number): Matrix => [a, 0, 0, 0, a, 0, 0, 0, a];

/** The colour steps of the adjustments that change anything, in the filter's order. */
export function colourSteps(adjust: Adjustments): Step[] {
  const steps: Step[] = [];
  if (adjust.brightness !== DEFAULT_ADJUSTMENTS.brightness) steps.push({ m: scale(adjust.brightness / 100), add: 0 });
  if (adjust.contrast !== DEFAULT_ADJUSTMENTS.contrast) {
    const a = adjust.contrast / 100;
    steps.push({ m: scale(a), add: 127.5 - 127.5 * a });
  }
  if (adjust.saturation !== DEFAULT_ADJUSTMENTS.saturation) steps.push({ m: saturate(adjust.saturation / 100), add: 0 });
  if (adjust.hue % 360 !== 0) steps.push({ m: hueRotate(adjust.hue), add: 0 });
  if (adjust.grayscale > 0) steps.push({ m: grayscale(adjust.grayscale / 100), add: 0 });
  if (adjust.sepia > 0) steps.push({ m: sepia(adjust.sepia / 100), add: 0 });
  return steps;
}

const clamp = (v: number) => (v < 0 ? 0 : v > 255 ? 255 : v);

/** Applies the colour steps to RGBA pixels in place. */
export function applyColourSteps(data: Uint8ClampedArray, steps: readonly Step[]): void {
  if (steps.length === 0) return;
  for (let i = 0; i < data.length; i += 4) {
    let r = data[i]!;
    let g = data[i + 1]!;
    let b = data[i + 2]!;
    for (const { m, add } of steps) {
      const nr = clamp(m[0] * r + m[1] * g + m[2] * b + add);
      const ng = clamp(m[3] * r + m[4] * g + m[5] * b + add);
      const nb = clamp(m[6] * r + m[7] * g + m[8] * b + add);
      r = nr;
      g = ng;
      b = nb;
    }
    data[i] = r;
    data[i + 1] = g;
    data[i + 2] = b;
  }
}

/** Box sizes of three passes that approximate a Gaussian of deviation `sigma`. */
export function boxSizes(sigma: number): number[] {
  const ideal = Math.sqrt((12 * sigma * sigma) / 3 + 1);
  let lower = Math.floor(ideal);
  if (lower % 2 === 0) lower--;
  const upper = lower + 2;
  const m = Math.round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4));
  return [0, 1, 2].map((i) => (i < m ? lower : upper));
}

/** One box pass along rows (or columns) of premultiplied RGBA, outside the picture transparent. */
function boxPass(src: Uint8ClampedArray, dst: Uint8ClampedArray, width: number, height: number, radius: number, horizontal: boolean): void {
  const lines = horizontal ? height : width;
  const length = horizontal ? width : height;
  const step = horizontal ? 4 : width * 4;
  const span = 2 * radius + 1;
  const sums = [0, 0, 0, 0];
  for (let line = 0; line < lines; line++) {
    const base = horizontal ? line * width * 4 : line * 4;
    sums[0] = sums[1] = sums[2] = sums[3] = 0;
    for (let k = 0; k <= radius && k < length; k++) for (let c = 0; c < 4; c++) sums[c]! += src[base + k * step + c]!;
    for (let x = 0; x < length; x++) {
      const at = base + x * step;
      for (let c = 0; c < 4; c++) dst[at + c] = sums[c]! / span;
      const enter = x + radius + 1;
      const leave = x - radius;
      if (enter < length) for (let c = 0; c < 4; c++) sums[c]! += src[base + enter * step + c]!;
      if (leave >= 0) for (let c = 0; c < 4; c++) sums[c]! -= src[base + leave * step + c]!;
    }
  }
}

/** Blurs RGBA pixels in place (deviation in pixels). */
export function blurPixels(data: Uint8ClampedArray, width: number, height: number, sigma: number): void {
  if (!(sigma > 0)) return;
  // Premultiplied, so that the transparent surroundings do not tint the edges.
  for (let i = 0; i < data.length; i += 4) {
    const a = data[i + 3]! / 255;
    data[i] = data[i]! * a;
    data[i + 1] = data[i + 1]! * a;
    data[i + 2] = data[i + 2]! * a;
  }
  const spare = new Uint8ClampedArray(data.length);
  for (const size of boxSizes(sigma)) {
    const radius = (size - 1) / 2;
    boxPass(data, spare, width, height, radius, true);
    boxPass(spare, data, width, height, radius, false);
  }
  for (let i = 0; i < data.length; i += 4) {
    const a = data[i + 3]!;
    if (a === 0) continue;
    data[i] = (data[i]! * 255) / a;
    data[i + 1] = (data[i + 1]! * 255) / a;
    data[i + 2] = (data[i + 2]! * 255) / a;
  }
}

/** The whole colour filter of the adjustments on RGBA pixels, in place. */
export function filterPixels(data: Uint8ClampedArray, width: number, height: number, adjust: Adjustments): void {
  applyColourSteps(data, colourSteps(adjust));
  blurPixels(data, width, height, adjust.blur);
}

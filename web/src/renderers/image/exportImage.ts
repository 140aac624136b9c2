/// Renders the edited picture into a canvas exactly as the stage shows it (region, turn, flips,
/// colour filter, captions turned and mirrored with the image) and encodes it.
import { DEFAULT_ADJUSTMENTS, filterText, type Adjustments, type ImageEditState, type TextOverlay } from './editRecord';
import { planExport, wrapWords } from './exportMath';
import { canvasFont } from './fonts';
import { filterPixels } from './pixelFilter';

export type ExportType = 'png' | 'jpeg' | 'webp';

export interface ExportResult {
  buffer: ArrayBuffer;
  extension: string;
  mime: string;
}

export const EXPORT_QUALITY = 0.92;

export const mimeOf = (extension: string): string => `image/${extension === 'jpg' ? 'jpeg' : extension}`;

/** Loads the export source so that its pixels can be read back (the stream allows any origin). */
export async function loadExportSource(source: string): Promise<HTMLImageElement> {
  const img = new Image();
  if (!source.startsWith('data:') && !source.startsWith('blob:')) img.crossOrigin = 'anonymous';
  img.decoding = 'async';
  img.src = source;
  try {
    await img.decode();
  } catch {
    throw new Error('could not load image for export');
  }
  if (!(img.naturalWidth > 0) || !(img.naturalHeight > 0)) throw new Error('could not load image for export');
  return img;
}

/** A canvas as bytes of the given type; lossy types at 0.92 unless told otherwise. */
export async function encodeCanvas(canvas: HTMLCanvasElement, mime: string, quality = EXPORT_QUALITY): Promise<ArrayBuffer> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, mime, quality));
  if (!blob || blob.size === 0) throw new Error('could not export image canvas');
  // An engine without an encoder for the type hands back PNG bytes instead (WebKitGTK does for
  // WebP): those are never written under a name that promises another format. WebP is then
  // encoded by libwebp, built to WebAssembly and loaded only for such a save.
  if (blob.type && blob.type !== mime) {
    if (mime === 'image/webp') return encodeWebp(canvas, quality);
    throw new Error(`could not export image canvas as ${mime}`);
  }
  return blob.arrayBuffer().catch(() => {
    throw new Error('could not export image canvas');
  });
}

async function encodeWebp(canvas: HTMLCanvasElement, quality: number): Promise<ArrayBuffer> {
  const pixels = canvas.getContext('2d')?.getImageData(0, 0, canvas.width, canvas.height);
  if (!pixels) throw new Error('could not export image canvas as image/webp');
  try {
    const { default: encode } = await import('@jsquash/webp/encode');
    return await encode(pixels, { quality: Math.round(quality * 100) });
  } catch {
    throw new Error('could not export image canvas as image/webp');
  }
}

let filterApplies: boolean | null = null;

/** Whether this engine's canvas applies its `filter` (WebKitGTK takes the text and ignores it). */
export function canvasAppliesFilter(): boolean {
  if (filterApplies !== null) return filterApplies;
  try {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 1;
    const ctx = canvas.getContext('2d', { willReadFrequently: true })!;
    ctx.filter = 'grayscale(100%)';
    ctx.fillStyle = '#ff0000';
    ctx.fillRect(0, 0, 1, 1);
    const [r, g, b] = ctx.getImageData(0, 0, 1, 1).data;
    filterApplies = r === g && g === b;
  } catch {
    filterApplies = false;
  }
  return filterApplies;
}

const unadjusted = (adjust: Adjustments) => (Object.keys(DEFAULT_ADJUSTMENTS) as (keyof Adjustments)[]).every((key) => adjust[key] === DEFAULT_ADJUSTMENTS[key]);

/** The colour filter on the canvas's pixels, in a worker where one starts (else here). */
async function filterCanvasPixels(ctx: CanvasRenderingContext2D, width: number, height: number, adjust: Adjustments): Promise<void> {
  const pixels = ctx.getImageData(0, 0, width, height);
  const inWorker = await new Promise<Uint8ClampedArray | null>((resolve) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL('./filterWorker.ts', import.meta.url), { type: 'module' });
    } catch {
      resolve(null);
      return;
    }
    const copy = pixels.data.slice();
    worker.onmessage = (event: MessageEvent<ArrayBuffer>) => {
      worker.terminate();
      resolve(new Uint8ClampedArray(event.data));
    };
    worker.onerror = () => {
      worker.terminate();
      resolve(null);
    };
    worker.postMessage({ buffer: copy.buffer, width, height, adjust }, [copy.buffer]);
  });
  if (inWorker) pixels.data.set(inWorker);
  else filterPixels(pixels.data, width, height, adjust);
  ctx.putImageData(pixels, 0, 0);
}

const visible = (overlays: readonly TextOverlay[]) => overlays.filter((o) => o.text.trim() !== '');

async function fontsReady(overlays: readonly TextOverlay[]): Promise<void> {
  if (typeof document === 'undefined' || !document.fonts) return;
  await Promise.all(overlays.map((o) => document.fonts.load(canvasFont(o.fontFamily, o.size, o.bold), o.text).catch(() => [])));
}

export function drawOverlay(ctx: CanvasRenderingContext2D, overlay: TextOverlay, x: number, y: number): void {
  const size = Math.max(8, overlay.size);
  ctx.save();
  ctx.filter = 'none';
  ctx.font = canvasFont(overlay.fontFamily, size, overlay.bold);
  const chars = Array.from(overlay.text).length;
  const wrapTo = Math.max(size, overlay.width || size * chars);
  const lines = wrapWords(overlay.text, wrapTo, (line) => ctx.measureText(line).width);
  const lineHeight = 1.16 * size;
  ctx.translate(x, y);
  ctx.rotate((overlay.angle * Math.PI) / 180);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.lineJoin = 'round';
  const top = -((lines.length - 1) * lineHeight) / 2;
  lines.forEach((line, index) => {
    const ly = top + index * lineHeight;
    ctx.lineWidth = Math.max(2, 0.08 * size);
    ctx.strokeStyle = 'rgba(0,0,0,0.38)';
    ctx.strokeText(line, 0, ly);
    ctx.fillStyle = overlay.color;
    ctx.fillText(line, 0, ly);
  });
  ctx.restore();
}

/** The picture as the edit record makes it, encoded as `image/<extension>`. */
export async function exportImage(source: string | Promise<HTMLImageElement>, edits: ImageEditState, extension: string = 'png'): Promise<ExportResult> {
  const img = await (typeof source === 'string' ? loadExportSource(source) : source);
  const natural = { width: img.naturalWidth, height: img.naturalHeight };
  const plan = planExport(edits, natural);
  const canvas = document.createElement('canvas');
  canvas.width = plan.width;
  canvas.height = plan.height;
  const ctx = canvas.getContext('2d');
  if (!ctx || canvas.width !== plan.width || canvas.height !== plan.height) throw new Error('could not create image export canvas');
  const overlays = visible(edits.text);
  await fontsReady(overlays);

  const { region, factor } = plan;
  const ownFilter = !unadjusted(edits.adjustments) && !canvasAppliesFilter();
  ctx.imageSmoothingQuality = 'high';
  ctx.filter = ownFilter ? 'none' : filterText(edits.adjustments);
  ctx.translate(plan.width / 2, plan.height / 2);
  ctx.rotate((edits.rotation * Math.PI) / 180);
  ctx.scale(edits.flipX ? -factor : factor, edits.flipY ? -factor : factor);
  ctx.drawImage(img, region.x, region.y, region.width, region.height, -region.width / 2, -region.height / 2, region.width, region.height);
  if (ownFilter) await filterCanvasPixels(ctx, plan.width, plan.height, edits.adjustments);
  for (const overlay of overlays) {
    drawOverlay(ctx, overlay, overlay.x * natural.width - region.x - region.width / 2, overlay.y * natural.height - region.y - region.height / 2);
  }
  const mime = mimeOf(extension);
  const buffer = await encodeCanvas(canvas, mime);
  return { buffer, extension, mime };
}

/// Saving images: the viewer's exporter renders the edited picture as PNG, JPEG or WebP, chosen by
/// the file's extension; save as writes a copy and turns the tab into it. Loaded with the write paths.
import type { DocumentRecord } from '../document';
import { baseName, extensionOfPath } from '../format';
import { adoptSavedPath, failed, toBytes, writeAsFile, writeBytes } from './binarySaving';
import type { DocumentController } from './DocumentController';

type SaveContext = DocumentController;

export type ImageSaveType = 'png' | 'jpeg' | 'webp';

/** The viewer's exporter: the encoded bytes of the current picture for a save type. */
export type ImageSaver = (type: ImageSaveType) => Promise<{ buffer: ArrayBuffer } | null>;

export const IMAGE_SAVE_TYPES_REFUSED = 'Save image copies as .png, .jpg, .jpeg, or .webp.';

export function imageSaveType(path: string): ImageSaveType | null {
  switch (extensionOfPath(path)) {
    case 'png':
      return 'png';
    case 'jpg':
    case 'jpeg':
      return 'jpeg';
    case 'webp':
      return 'webp';
    default:
      return null;
  }
}

/** The name proposed for a copy: "<name>-edited.<ext>", keeping jpg as jpg and PNG for the rest. */
export function editedCopyName(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const ext = extensionOfPath(path);
  const type = imageSaveType(path);
  const kept = type === 'jpeg' ? ext! : (type ?? 'png');
  return `${stem}-edited.${kept}`;
}

async function exported(ctx: SaveContext, path: string, type: ImageSaveType): Promise<Uint8Array | null> {
  const result = await ctx.imageSaver(path)?.(type);
  return result?.buffer ? toBytes(result.buffer) : null;
}

export async function saveImage(ctx: SaveContext, doc: DocumentRecord): Promise<string | null> {
  // Without an edit there is nothing to save, and writing anyway would not be harmless: the export
  // re-encodes the picture (JPEG loses quality again, every format loses its metadata and colour
  // profile, deep colour drops to 8 bits), so a stray Ctrl+S would degrade an untouched photo.
  if (!ctx.isDirty(doc)) return doc.path;
  const type = imageSaveType(doc.path);
  if (!type) return saveImageAs(ctx, doc);
  const start = performance.now();
  try {
    const bytes = await exported(ctx, doc.path, type);
    if (!bytes) return null;
    await writeBytes(ctx, doc.path, bytes);
  } catch (error) {
    return failed(ctx, start, error);
  }
  ctx.markImageDirty(doc.path, false);
  ctx.deps.logPerf('save:image', start, doc.path);
  ctx.deps.notify(`Saved ${baseName(doc.path)}`, 'success');
  return doc.path;
}

export async function saveImageAs(ctx: SaveContext, doc: DocumentRecord): Promise<string | null> {
  const start = performance.now();
  const oldPath = doc.path;
  let chosen: string | null;
  try {
    chosen = await ctx.deps.client.saveFileDialog(editedCopyName(oldPath), 'image');
  } catch (error) {
    return failed(ctx, start, error);
  }
  if (!chosen) return null;
  const type = imageSaveType(chosen);
  if (!type) return failed(ctx, start, IMAGE_SAVE_TYPES_REFUSED);
  let bytes: Uint8Array | null;
  try {
    bytes = await exported(ctx, oldPath, type);
  } catch (error) {
    return failed(ctx, start, error);
  }
  if (!bytes) return null;
  const path = await writeAsFile(ctx, start, oldPath, chosen, bytes, false);
  if (!path) return null;
  ctx.markImageDirty(chosen, false);
  ctx.markImageDirty(oldPath, false);
  await adoptSavedPath(ctx, path);
  ctx.deps.logPerf('save:image', start, path);
  ctx.deps.notify(`Saved ${baseName(path)}`, 'success');
  return path;
}

/// The interface's classification of a path, by the one format table (contract/formats.json):
/// the extension of the file name, not of the whole path, so that a dotted folder name
/// ("/srv/v1.2/Makefile") cannot lend its text to a file without one. The interface adds its own
/// format, "web", for addresses opened as web tabs.
import { extensionOfName, formatOfExtension, type InterfaceFormat } from '../generated/formats';

export type DocFormat = InterfaceFormat;

/** The extension of the path's file name by the shared rule (null: it has none). */
export function extensionOfPath(path: string): string | null {
  return extensionOfName(baseName(path));
}

export function detectFormat(path: string): DocFormat {
  return formatOfExtension(extensionOfPath(path));
}

/** Last component of a path, split on both separators. */
export function baseName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

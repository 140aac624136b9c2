/// The documents the viewers have open, by address, so that printing draws from the document a
/// tab already has (already read and, for a protected file, already unlocked) instead of reading
/// and asking for its password again. Kept in memory only, and dropped as the viewer closes.
import type { PDFDocumentProxy } from './pdfjs';

interface Entry {
  doc: PDFDocumentProxy | null;
  /** The password that unlocked it, for a print that has to open the file itself. */
  password: string | null;
}

const open = new Map<string, Entry>();

function entry(url: string): Entry {
  let found = open.get(url);
  if (!found) {
    found = { doc: null, password: null };
    open.set(url, found);
  }
  return found;
}

/** The viewer of `url` has loaded `doc`. */
export function shareDocument(url: string, doc: PDFDocumentProxy): void {
  entry(url).doc = doc;
}

/** The viewer of `url` answered the password prompt with `password`. */
export function sharePassword(url: string, password: string): void {
  entry(url).password = password;
}

/** The viewer of `url` closed or moved to another address. */
export function forgetDocument(url: string): void {
  open.delete(url);
}

export function sharedDocument(url: string): PDFDocumentProxy | null {
  const doc = open.get(url)?.doc ?? null;
  // A destroyed document has no transport left to read pages with.
  return doc && (doc as unknown as { loadingTask?: { destroyed?: boolean } }).loadingTask?.destroyed ? null : doc;
}

export function sharedPassword(url: string): string | null {
  return open.get(url)?.password ?? null;
}

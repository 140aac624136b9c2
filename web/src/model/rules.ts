/// Pure rules of the document controller: refused extensions, titles, web addresses, reordering.
import { EXTENSION_FORMATS, INTERFACE_TEXT_LIKE_FORMATS, REFUSED_EXTENSIONS } from '../generated/formats';
import { baseName, detectFormat, extensionOfPath, type DocFormat } from './format';

const REFUSED: ReadonlySet<string> = new Set(REFUSED_EXTENSIONS);

/** The refusal text for a path with an extension the program cannot open, else null. */
export function unsupportedMessage(path: string): string | null {
  const ext = extensionOfPath(path);
  if (ext === null || !REFUSED.has(ext)) return null;
  return `Paperlark can't open ${ext.toUpperCase()} files yet. Supported: Markdown, TXT, HTML, DOCX, PDF, and images (PNG, JPG, WEBP, GIF, BMP, SVG, ICO, AVIF).`;
}

export const TEXT_LIKE: ReadonlySet<DocFormat> = new Set(INTERFACE_TEXT_LIKE_FORMATS);

export function isTextLike(format: DocFormat): boolean {
  return TEXT_LIKE.has(format);
}

/** Formats that Save writes: text-like ones, Word documents (through their pane) and images (through their viewer). */
export function canSave(format: DocFormat): boolean {
  return isTextLike(format) || format === 'docx' || format === 'image';
}

export const isUntitledPath = (path: string) => path.startsWith('untitled:');
export const isWebPath = (path: string) => path.startsWith('web:');

/** The number of an `untitled:<n>` path, or null when the path is not one. */
export function untitledNumber(path: string): number | null {
  const m = /^untitled:([1-9]\d*)$/.exec(path);
  return m ? Number(m[1]) : null;
}

/** Title of a draft from its text: the first two words, cut to 28 characters. */
export function draftTitle(text: string): string {
  const words = text.trim().split(/\s+/).filter(Boolean).slice(0, 2).join(' ');
  if (words === '') return 'Untitled';
  return words.length > 28 ? `${words.slice(0, 28)}…` : words;
}

export interface TitleSource {
  path: string;
  displayName: string;
  format: DocFormat;
}

/** Tab title: web title, draft title from the current text, or the file name. */
export function tabTitle(doc: TitleSource, currentText: string): string {
  if (doc.format === 'web' || isWebPath(doc.path)) return doc.displayName;
  if (isUntitledPath(doc.path)) return draftTitle(currentText);
  const name = baseName(doc.path);
  const dot = name.lastIndexOf('.');
  if (dot > 0 && EXTENSION_FORMATS.has(name.slice(dot + 1).toLowerCase())) return name.slice(0, dot);
  return name;
}

/** The title line of the window: tab title for web tabs and drafts, the full file name otherwise. */
export function windowTitle(doc: TitleSource | null, currentText: string): string {
  if (!doc) return 'Paperlark';
  if (doc.format === 'web' || isUntitledPath(doc.path)) return tabTitle(doc, currentText);
  return baseName(doc.path);
}

/** A recent entry's label: its display name without a known extension. */
export function recentLabel(displayName: string): string {
  return tabTitle({ path: displayName, displayName, format: detectFormat(displayName) }, '');
}

export const URL_REFUSED = 'Open URL accepts http(s) URLs, localhost previews, and bare domains.';
export const OWN_ORIGIN_REFUSED =
  'Paperlark cannot frame its own app origin. Use the localhost port for the app you want to preview.';

const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const LOCAL = /^(localhost|127\.0\.0\.1|\[::1\])([:/]|$)/i;
const BARE_HOST = /^[a-z0-9-]+(\.[a-z0-9-]+)+$/i;

/** A typed address as a web tab's URL, or null when it is refused. */
export function normalizeUrl(input: string): string | null {
  const text = input.trim();
  if (text === '' || /\s/.test(text)) return null;
  const local = LOCAL.test(text);
  const scheme = HAS_SCHEME.test(text) && !local;
  // "localhost:5173" looks like a scheme to the pattern, so locality is decided first.
  const candidate = scheme ? text : local ? `http://${text}` : `https://${text}`;
  if (!scheme && !local && !(text.includes('/') || text.includes(':') || BARE_HOST.test(text))) return null;
  let url: URL;
  try {
    url = new URL(candidate);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  return url.href;
}

const LOCAL_HOSTS = new Set(['localhost', '127.0.0.1', '::1', '[::1]']);

export function webTitle(address: string): string {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return 'Web preview';
  }
  const web = url.protocol === 'http:' || url.protocol === 'https:';
  const prefix = web && LOCAL_HOSTS.has(url.hostname) ? 'Live' : 'Web';
  return `${prefix}: ${url.host}${url.pathname === '/' ? '' : url.pathname}`;
}

/**
 * Moves `from` next to `to`: the moved entry leaves first, then goes in at the target's index,
 * one less when it stood before the target, one more for `after`.
 */
export function reorder<T>(items: readonly T[], key: (item: T) => string, from: string, to: string, where: 'before' | 'after'): T[] {
  const fromIndex = items.findIndex((item) => key(item) === from);
  const toIndex = items.findIndex((item) => key(item) === to);
  if (fromIndex < 0 || toIndex < 0 || from === to) return [...items];
  const out = [...items];
  const [moved] = out.splice(fromIndex, 1);
  let index = toIndex - (fromIndex < toIndex ? 1 : 0) + (where === 'after' ? 1 : 0);
  index = Math.max(0, Math.min(out.length, index));
  out.splice(index, 0, moved!);
  return out;
}

/** Tab index reached by Ctrl+Tab (step 1) or Ctrl+Shift+Tab (step -1), cyclic. */
export function cycleIndex(count: number, activeIndex: number, step: 1 | -1): number {
  const start = activeIndex < 0 ? 0 : activeIndex;
  return (start + step + count) % count;
}

/** Tab index for Ctrl+<digit>: 9 is the last tab; null when the tab does not exist. */
export function digitIndex(count: number, digit: number): number | null {
  if (digit === 9) return count > 0 ? count - 1 : null;
  return digit - 1 < count ? digit - 1 : null;
}

/** The watch list's comparable text: sorted, de-duplicated paths. */
export function watchList(paths: readonly string[]): string[] {
  return [...new Set(paths)].sort();
}

/// Pure rules of the sidebar: badge labels and sizes, the stored width, display order, the filter,
/// the tab menu's placement and the text each copy action puts on the clipboard.
import { baseName, type DocFormat } from '../../model/format';

export const BADGE_COLORS: Record<DocFormat, string> = {
  pdf: '#B83A2F',
  md: '#2F7D45',
  mdx: '#7A5CAE',
  html: '#B45424',
  docx: '#1F5FAE',
  image: '#8A3B8E',
  web: '#0F737A',
  txt: '#68707A',
  unknown: '#68707A',
};

export const FORMAT_LABELS: Record<DocFormat, string> = {
  pdf: 'PDF',
  md: 'MD',
  mdx: 'MDX',
  html: 'HTML',
  docx: 'DOCX',
  image: 'IMG',
  web: 'WEB',
  txt: 'TXT',
  unknown: '?',
};

const NAMED_LABELS: Record<string, string> = {
  '.env': 'ENV',
  '.npmrc': 'NPM',
  '.gitignore': 'GIT',
  '.gitattributes': 'GIT',
  '.editorconfig': 'EDIT',
  dockerfile: 'DOCK',
  makefile: 'MAKE',
};

const EXTENSION_LABELS: Record<string, string> = { jpeg: 'JPG', markdown: 'MD', text: 'TXT' };

export function asFormat(format: string): DocFormat {
  return format in FORMAT_LABELS ? (format as DocFormat) : 'unknown';
}

/** The badge's letters: the file's own kind when a local path is known, else the format's label. */
export function badgeLabel(format: DocFormat, path: string | null): string {
  if (!path || format === 'web' || path.startsWith('untitled:') || path.startsWith('web:')) return FORMAT_LABELS[format];
  const name = baseName(path).toLowerCase();
  const named = NAMED_LABELS[name];
  if (named) return named;
  const dot = name.lastIndexOf('.');
  if (dot < 0) return FORMAT_LABELS[format];
  const ext = name.slice(dot + 1);
  if (!ext) return FORMAT_LABELS[format];
  return EXTENSION_LABELS[ext] ?? ext.toUpperCase().slice(0, 4);
}

export interface BadgeMetrics {
  width: number;
  height: number;
  radius: number;
  fontSize: number;
  /** A four-letter label is drawn as a 2 × 2 grid. */
  grid: boolean;
  padding: number;
}

export function badgeMetrics(size: number, label: string): BadgeMetrics {
  const height = Math.round(1.3 * size);
  const radius = Math.max(2, 0.16 * size);
  const letters = Math.max(1, [...label].length);
  if (letters === 4) {
    return { width: size, height, radius, grid: true, fontSize: Math.max(5, Math.min(0.42 * size, 8)), padding: Math.max(1, Math.round(0.12 * size)) };
  }
  const fontSize = Math.max(5, Math.min(((height - 3) / letters) * 0.86, 0.66 * size));
  return { width: size, height, radius, grid: false, fontSize, padding: 0 };
}

export const WIDTH_KEY = 'pk.sidebar.width';
export const KEEP_OPEN_KEY = 'pk.sidebar.pinned';
export const MIN_WIDTH = 224;
export const MAX_WIDTH = 420;
export const DEFAULT_WIDTH = 256;
/** Dragging the handle to this width or less collapses the panel. */
export const COLLAPSE_AT = 80;
export const RAIL_WIDTH = 40;
export const NARROW_QUERY = '(max-width: 640px)';
export const FILTER_AFTER = 4;
export const RECENT_SHOWN = 12;

export const clampWidth = (width: number) => Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, width));

export function parseWidth(stored: string | null): number {
  if (stored === null || stored.trim() === '') return DEFAULT_WIDTH;
  const value = Number(stored);
  return Number.isFinite(value) ? clampWidth(value) : DEFAULT_WIDTH;
}

/** Pinned tabs first; within each group the controller's order is kept. */
export function displayOrder<T extends { path: string }>(docs: readonly T[], pinned: ReadonlySet<string>): T[] {
  return [...docs.filter((d) => pinned.has(d.path)), ...docs.filter((d) => !pinned.has(d.path))];
}

export function matchesFilter(filter: string, title: string, path: string): boolean {
  const needle = filter.trim().toLowerCase();
  return !needle || title.toLowerCase().includes(needle) || path.toLowerCase().includes(needle);
}

export const MENU_WIDTH = 244;
export const MENU_HEIGHT = 320;
const MENU_MARGIN = 8;

export function menuPlacement(x: number, y: number, viewWidth: number, viewHeight: number): { left: number; top: number } {
  return {
    left: Math.max(MENU_MARGIN, Math.min(x, viewWidth - MENU_WIDTH)),
    top: Math.max(MENU_MARGIN, Math.min(y, viewHeight - MENU_HEIGHT)),
  };
}

export const isLocalPath = (path: string) => !path.startsWith('untitled:') && !path.startsWith('web:');

/** The path up to its last separator; empty when the separator is missing or the first character. */
export function folderPath(path: string): string {
  const cut = Math.max(path.lastIndexOf('\\'), path.lastIndexOf('/'));
  return cut <= 0 ? '' : path.slice(0, cut);
}

export function breadcrumbs(path: string): string {
  return path.split(/[\\/]/).filter(Boolean).join(' > ');
}

const folderParts = (path: string) => folderPath(path).split(/[\\/]/).filter(Boolean);

/** How many leading folder components all paths share, compared without regard to case. */
function sharedDepth(paths: readonly string[]): number {
  const lists = paths.map(folderParts);
  const head = lists[0] ?? [];
  let depth = 0;
  while (depth < head.length && lists.every((l) => l[depth]?.toLowerCase() === head[depth]!.toLowerCase())) depth += 1;
  return depth;
}

/** The text of `path` up to the end of its `depth`-th component. */
function prefixThrough(path: string, depth: number): number {
  const re = /[^\\/]+/g;
  let end = 0;
  for (let i = 0; i < depth; i += 1) {
    const m = re.exec(path);
    if (!m) break;
    end = m.index + m[0].length;
  }
  return end;
}

/**
 * The folder shared by all open local files, spelled as in the first path; with fewer than two
 * files, the folder of the one path.
 */
export function commonFolder(paths: readonly string[]): string {
  if (paths.length === 0) return '';
  if (paths.length < 2) return folderPath(paths[0]!);
  const depth = sharedDepth(paths);
  return depth === 0 ? '' : paths[0]!.slice(0, prefixThrough(paths[0]!, depth));
}

/** `path` relative to the common folder of `allPaths`; the file name when nothing is shared or left. */
export function relativePath(path: string, allPaths: readonly string[]): string {
  const others = allPaths.includes(path) ? allPaths : [path, ...allPaths];
  const depth = others.length < 2 ? folderParts(path).length : sharedDepth(others);
  const rest = depth === 0 ? '' : path.slice(prefixThrough(path, depth)).replace(/^[\\/]+/, '');
  return rest || baseName(path);
}

export type CopyKind = 'path' | 'url' | 'relative' | 'name' | 'folder' | 'breadcrumbs';

export function copyTextFor(kind: CopyKind, path: string, url: string | undefined, localPaths: readonly string[]): string {
  switch (kind) {
    case 'url':
      return url ?? path;
    case 'path':
      return path;
    case 'relative':
      return relativePath(path, localPaths);
    case 'name':
      return baseName(path);
    case 'folder':
      return folderPath(path);
    case 'breadcrumbs':
      return breadcrumbs(path);
  }
}

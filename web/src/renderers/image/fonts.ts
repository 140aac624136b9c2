/// Fonts of the text overlays: an interface font id or a system family name to a CSS stack, the
/// canvas font text, and the installed families (asked of the host once per page).
import { listSystemFonts } from '../../host';
import { INTERFACE_FONTS, interfaceFont } from '../../model/settings/fonts';

export { INTERFACE_FONTS };

export const DEFAULT_FONT = 'inter';

/** The CSS font stack of an overlay's font: a known id's stack, else the quoted name. */
export function resolveFont(fontFamily: string): string {
  const known = interfaceFont(fontFamily);
  if (known) return known.stack;
  const name = fontFamily.replace(/[\r\n]+/g, ' ').replace(/["\\]/g, '').trim();
  if (name === '') return interfaceFont(DEFAULT_FONT)!.stack;
  return `"${name}", system-ui, sans-serif`;
}

/** The canvas `font` text of an overlay. */
export function canvasFont(fontFamily: string, size: number, bold: boolean): string {
  return `${bold ? '700 ' : ''}${Math.max(8, Math.round(size))}px ${resolveFont(fontFamily)}`;
}

export type SystemFonts = { state: 'loading' } | { state: 'failed' } | { state: 'ready'; families: string[] };

let systemFonts: Promise<string[]> | null = null;

/** The installed families, fetched once and kept for the page's life. */
export function loadSystemFonts(): Promise<string[]> {
  systemFonts ??= listSystemFonts().then((families) => (Array.isArray(families) ? families.filter((f): f is string => typeof f === 'string') : []));
  return systemFonts;
}

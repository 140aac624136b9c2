/// Interface font ids, their families and their fallback stacks.

export type FontKind = 'serif' | 'sans' | 'mono';

export interface InterfaceFont {
  id: string;
  family: string;
  kind: FontKind;
  stack: string;
}

/**
 * Families for the scripts the interface fonts do not cover: Chinese, Japanese and Korean,
 * Arabic, Hebrew, Devanagari and emoji (the Noto fonts the set-up and the package install).
 * Every stack ends with them, just before its generic family.
 */
export const SCRIPT_FALLBACKS =
  "'Noto Sans CJK JP', 'Noto Sans Arabic', 'Noto Sans Hebrew', 'Noto Sans Devanagari', 'Noto Color Emoji'";

export const INTERFACE_FONTS: readonly InterfaceFont[] = [
  { id: 'sentient', family: 'Sentient', kind: 'serif', stack: `'Sentient', Georgia, serif, ${SCRIPT_FALLBACKS}` },
  { id: 'source-serif', family: 'Source Serif 4', kind: 'serif', stack: `'Source Serif 4', Georgia, serif, ${SCRIPT_FALLBACKS}` },
  { id: 'newsreader', family: 'Newsreader', kind: 'serif', stack: `'Newsreader', Georgia, serif, ${SCRIPT_FALLBACKS}` },
  { id: 'switzer', family: 'Switzer', kind: 'sans', stack: `'Switzer', system-ui, sans-serif, ${SCRIPT_FALLBACKS}` },
  { id: 'inter', family: 'Inter', kind: 'sans', stack: `'Inter', system-ui, sans-serif, ${SCRIPT_FALLBACKS}` },
  { id: 'geist', family: 'Geist', kind: 'sans', stack: `'Geist', system-ui, sans-serif, ${SCRIPT_FALLBACKS}` },
  { id: 'spline-sans-mono', family: 'Spline Sans Mono', kind: 'mono', stack: `'Spline Sans Mono', ui-monospace, monospace, ${SCRIPT_FALLBACKS}` },
  { id: 'jetbrains', family: 'JetBrains Mono', kind: 'mono', stack: `'JetBrains Mono', ui-monospace, monospace, ${SCRIPT_FALLBACKS}` },
];

export const DOC_FONT_STACK = `"Sentient", Georgia, serif, ${SCRIPT_FALLBACKS}`;

export function interfaceFont(id: string): InterfaceFont | undefined {
  return INTERFACE_FONTS.find((font) => font.id === id);
}

/** The CSS stack of a font id, or of a family name the user typed. */
export function fontStack(fontFamily: string): string {
  const known = interfaceFont(fontFamily);
  if (known) return known.stack;
  const name = fontFamily.replace(/["\\]/g, '').trim();
  return `"${name}", system-ui, sans-serif, ${SCRIPT_FALLBACKS}`;
}

export const READING_SIZES = [
  { label: 'S', px: 14 },
  { label: 'M', px: 16 },
  { label: 'L', px: 18 },
  { label: 'XL', px: 20 },
] as const;

export const SOURCE_SIZES = [
  { label: 'small', px: 11 },
  { label: 'normal', px: 12 },
  { label: 'large', px: 14 },
  { label: 'x-large', px: 16 },
] as const;

export const LINE_HEIGHT = { min: 1.3, max: 2.1, step: 0.05 } as const;

/// The document's styles (`word/styles.xml`): the list the toolbar offers, and a style sheet that
/// shows paragraph and character styles on the page.
import { readParaProps, readRunProps, type ParaProps, type RunProps } from './props';
import { twipsToPx } from './schema';
import { child, elements, parseXml, type XmlElement } from './xml';

export interface WordStyle {
  type: string;
  styleId: string;
  name: string;
  basedOn?: string;
  /** The style of the paragraph Enter starts after one of this style (a heading's is body text). */
  next?: string;
  isDefault: boolean;
  para: ParaProps;
  run: RunProps;
}

export interface StyleSheet {
  styles: WordStyle[];
  defaultRun: RunProps;
  defaultPara: ParaProps;
  /** The theme's minor (body) and major (heading) Latin fonts. */
  themeFonts: { minor?: string; major?: string };
}

export function readStyles(xml: string | null, themeXml: string | null): StyleSheet {
  const sheet: StyleSheet = { styles: [], defaultRun: {}, defaultPara: {}, themeFonts: readThemeFonts(themeXml) };
  if (!xml) return sheet;
  const root = elements(parseXml(xml)).find((e) => e.name === 'w:styles');
  if (!root) return sheet;
  const defaults = child(root, 'w:docDefaults');
  sheet.defaultRun = readRunProps(child(child(defaults, 'w:rPrDefault'), 'w:rPr'));
  sheet.defaultPara = readParaProps(child(child(defaults, 'w:pPrDefault'), 'w:pPr'));
  const themed = child(child(child(defaults, 'w:rPrDefault'), 'w:rPr'), 'w:rFonts');
  if (!sheet.defaultRun.fontFamily && themed?.attrs['w:asciiTheme']?.startsWith('minor')) sheet.defaultRun.fontFamily = sheet.themeFonts.minor;
  for (const el of elements(root, 'w:style')) {
    const styleId = el.attrs['w:styleId'];
    if (!styleId) continue;
    const run = readRunProps(child(el, 'w:rPr'));
    const fonts = child(child(el, 'w:rPr'), 'w:rFonts');
    if (!run.fontFamily && fonts?.attrs['w:asciiTheme']?.startsWith('major')) run.fontFamily = sheet.themeFonts.major;
    sheet.styles.push({
      type: el.attrs['w:type'] ?? 'paragraph',
      styleId,
      name: child(el, 'w:name')?.attrs['w:val'] ?? styleId,
      basedOn: child(el, 'w:basedOn')?.attrs['w:val'],
      next: child(el, 'w:next')?.attrs['w:val'],
      isDefault: el.attrs['w:default'] === '1' || el.attrs['w:default'] === 'true',
      para: readParaProps(child(el, 'w:pPr')),
      run,
    });
  }
  return sheet;
}

function readThemeFonts(xml: string | null): { minor?: string; major?: string } {
  if (!xml) return {};
  try {
    const root = parseXml(xml);
    const find = (el: XmlElement, name: string): XmlElement | undefined => {
      for (const c of el.children) {
        if (c.type !== 'el') continue;
        if (c.name === name) return c;
        const d = find(c, name);
        if (d) return d;
      }
      return undefined;
    };
    const major = find(root, 'a:majorFont');
    const minor = find(root, 'a:minorFont');
    return { major: major && child(major, 'a:latin')?.attrs.typeface, minor: minor && child(minor, 'a:latin')?.attrs.typeface };
  } catch {
    return {};
  }
}

/** A style's properties with those of the styles it is based on (nearest wins). */
export function resolveStyle(sheet: StyleSheet, styleId: string): { para: ParaProps; run: RunProps } {
  const chain: WordStyle[] = [];
  let id: string | undefined = styleId;
  while (id && chain.length < 20) {
    const style = sheet.styles.find((s) => s.styleId === id);
    if (!style || chain.includes(style)) break;
    chain.unshift(style);
    id = style.basedOn;
  }
  const para: ParaProps = {};
  const run: RunProps = {};
  for (const style of chain) {
    Object.assign(para, style.para);
    Object.assign(run, style.run);
  }
  return { para, run };
}

const FALLBACKS: Record<string, string> = {
  Calibri: 'Calibri, Carlito, "Liberation Sans", Arial, sans-serif',
  Cambria: 'Cambria, Caladea, "Liberation Serif", serif',
  'Times New Roman': '"Times New Roman", "Liberation Serif", Tinos, serif',
  Arial: 'Arial, "Liberation Sans", Arimo, sans-serif',
  'Courier New': '"Courier New", "Liberation Mono", Cousine, monospace',
};

// Families that are fixed-width by name: when missing here, another fixed-width face stands in.
const FIXED_WIDTH = /mono|courier|consol|menlo|monaco|lucida console|code|typewriter/i;

export const cssFontStack = (family: string): string =>
  FALLBACKS[family] ?? `"${family.replace(/"/g, '')}", ${FIXED_WIDTH.test(family) ? '"Liberation Mono", monospace' : 'sans-serif'}`;

function declarations(para: ParaProps, run: RunProps): string {
  const css: string[] = [];
  if (run.fontFamily) css.push(`font-family:${cssFontStack(run.fontFamily)}`);
  if (run.fontSize) css.push(`font-size:${run.fontSize / 2}pt`);
  if (run.bold) css.push('font-weight:700');
  if (run.italic) css.push('font-style:italic');
  if (run.color) css.push(`color:#${run.color}`);
  if (run.underline) css.push('text-decoration:underline');
  if (para.align) css.push(`text-align:${para.align === 'both' ? 'justify' : para.align}`);
  if (para.spaceBefore !== undefined) css.push(`margin-top:${twipsToPx(para.spaceBefore).toFixed(1)}px`);
  if (para.spaceAfter !== undefined) css.push(`margin-bottom:${twipsToPx(para.spaceAfter).toFixed(1)}px`);
  if (para.line !== undefined) css.push(!para.lineRule || para.lineRule === 'auto' ? `line-height:${(para.line / 240).toFixed(3)}` : `line-height:${twipsToPx(para.line).toFixed(1)}px`);
  if (para.indLeft !== undefined) css.push(`padding-left:${twipsToPx(para.indLeft).toFixed(1)}px`);
  return css.join(';');
}

const cssString = (text: string) => `"${text.replace(/["\\]/g, '\\$&')}"`;

/** The style sheet for the document's paragraph and character styles, scoped under `scope`. */
export function styleCss(sheet: StyleSheet, scope: string): string {
  const rules: string[] = [];
  const base = declarations(sheet.defaultPara, sheet.defaultRun);
  if (base) rules.push(`${scope}{${base}}`);
  const normal = sheet.styles.find((s) => s.type === 'paragraph' && s.isDefault);
  if (normal) {
    const r = resolveStyle(sheet, normal.styleId);
    rules.push(`${scope} p.pk-we-p{${declarations(r.para, r.run)}}`);
  }
  for (const style of sheet.styles) {
    if (style.type !== 'paragraph') continue;
    const r = resolveStyle(sheet, style.styleId);
    const css = declarations(r.para, r.run);
    if (css) rules.push(`${scope} p.pk-we-p[data-style=${cssString(style.styleId)}]{${css}}`);
  }
  for (const style of sheet.styles) {
    if (style.type !== 'character') continue;
    const css = declarations({}, resolveStyle(sheet, style.styleId).run);
    if (css) rules.push(`${scope} span[data-cstyle=${cssString(style.styleId)}]{${css}}`);
  }
  return rules.join('\n');
}

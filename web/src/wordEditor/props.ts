/// Run and paragraph properties: read from `w:rPr` / `w:pPr`, and written back by changing only
/// the properties that differ from what was read, in the order the file format requires, so that
/// everything else in the element stays exactly as it was.
import { child, parseXml, tag, type XmlElement } from './xml';

export interface RunProps {
  bold?: boolean;
  italic?: boolean;
  /** The underline style (`single`, `double`, …). */
  underline?: string;
  strike?: boolean;
  vertAlign?: 'superscript' | 'subscript';
  /** Six upper-case hex digits. */
  color?: string;
  /** Six upper-case hex digits. */
  highlight?: string;
  fontFamily?: string;
  /** Half-points. */
  fontSize?: number;
}

export type Alignment = 'left' | 'center' | 'right' | 'both';

export interface ParaProps {
  styleId?: string;
  align?: Alignment;
  /** Twentieths of a point. */
  indLeft?: number;
  indRight?: number;
  indFirstLine?: number;
  indHanging?: number;
  spaceBefore?: number;
  spaceAfter?: number;
  line?: number;
  lineRule?: string;
  numId?: string;
  ilvl?: number;
}

const RPR_ORDER = [
  'w:rStyle', 'w:rFonts', 'w:b', 'w:bCs', 'w:i', 'w:iCs', 'w:caps', 'w:smallCaps', 'w:strike', 'w:dstrike', 'w:outline',
  'w:shadow', 'w:emboss', 'w:imprint', 'w:noProof', 'w:snapToGrid', 'w:vanish', 'w:webHidden', 'w:color', 'w:spacing',
  'w:w', 'w:kern', 'w:position', 'w:sz', 'w:szCs', 'w:highlight', 'w:u', 'w:effect', 'w:bdr', 'w:shd', 'w:fitText',
  'w:vertAlign', 'w:rtl', 'w:cs', 'w:em', 'w:lang', 'w:eastAsianLayout', 'w:specVanish', 'w:oMath', 'w:rPrChange',
];

const PPR_ORDER = [
  'w:pStyle', 'w:keepNext', 'w:keepLines', 'w:pageBreakBefore', 'w:framePr', 'w:widowControl', 'w:numPr',
  'w:suppressLineNumbers', 'w:pBdr', 'w:shd', 'w:tabs', 'w:suppressAutoHyphens', 'w:kinsoku', 'w:wordWrap',
  'w:overflowPunct', 'w:topLinePunct', 'w:autoSpaceDE', 'w:autoSpaceDN', 'w:bidi', 'w:adjustRightInd', 'w:snapToGrid',
  'w:spacing', 'w:ind', 'w:contextualSpacing', 'w:mirrorIndents', 'w:suppressOverlap', 'w:jc', 'w:textDirection',
  'w:textAlignment', 'w:textboxTightWrap', 'w:outlineLvl', 'w:divId', 'w:cnfStyle', 'w:rPr', 'w:sectPr', 'w:pPrChange',
];

/** Word's named highlight colours. */
export const HIGHLIGHT_NAMES: Record<string, string> = {
  yellow: 'FFFF00', green: '00FF00', cyan: '00FFFF', magenta: 'FF00FF', blue: '0000FF', red: 'FF0000',
  darkBlue: '000080', darkCyan: '008080', darkGreen: '008000', darkMagenta: '800080', darkRed: '800000',
  darkYellow: '808000', darkGray: '808080', lightGray: 'C0C0C0', black: '000000', white: 'FFFFFF',
};

const isHex = (v: string | undefined): v is string => !!v && /^[0-9a-fA-F]{6}$/.test(v);

/** An on/off property: present and not switched off by its value. */
function onOff(el: XmlElement | undefined): boolean | undefined {
  if (!el) return undefined;
  const v = el.attrs['w:val'];
  return !(v === '0' || v === 'false' || v === 'off');
}

function parsePart(raw: string | null | undefined): XmlElement | undefined {
  if (!raw) return undefined;
  return parseXml(raw).children.find((c): c is XmlElement => c.type === 'el');
}

export function readRunProps(rPr: XmlElement | undefined): RunProps {
  const props: RunProps = {};
  if (!rPr) return props;
  if (onOff(child(rPr, 'w:b'))) props.bold = true;
  if (onOff(child(rPr, 'w:i'))) props.italic = true;
  const u = child(rPr, 'w:u')?.attrs['w:val'];
  if (u && u !== 'none') props.underline = u;
  if (onOff(child(rPr, 'w:strike'))) props.strike = true;
  const va = child(rPr, 'w:vertAlign')?.attrs['w:val'];
  if (va === 'superscript' || va === 'subscript') props.vertAlign = va;
  const color = child(rPr, 'w:color')?.attrs['w:val'];
  if (isHex(color)) props.color = color.toUpperCase();
  const hl = child(rPr, 'w:highlight')?.attrs['w:val'];
  const shd = child(rPr, 'w:shd');
  if (hl && HIGHLIGHT_NAMES[hl]) props.highlight = HIGHLIGHT_NAMES[hl];
  else if (shd && shd.attrs['w:val'] === 'clear' && isHex(shd.attrs['w:fill'])) props.highlight = shd.attrs['w:fill']!.toUpperCase();
  const fonts = child(rPr, 'w:rFonts');
  const family = fonts?.attrs['w:ascii'] ?? fonts?.attrs['w:hAnsi'];
  if (family) props.fontFamily = family;
  const sz = Number(child(rPr, 'w:sz')?.attrs['w:val']);
  if (Number.isFinite(sz) && sz > 0) props.fontSize = sz;
  return props;
}

export function readParaProps(pPr: XmlElement | undefined): ParaProps {
  const props: ParaProps = {};
  if (!pPr) return props;
  const style = child(pPr, 'w:pStyle')?.attrs['w:val'];
  if (style) props.styleId = style;
  const jc = child(pPr, 'w:jc')?.attrs['w:val'];
  if (jc === 'left' || jc === 'start') props.align = 'left';
  else if (jc === 'center') props.align = 'center';
  else if (jc === 'right' || jc === 'end') props.align = 'right';
  else if (jc === 'both' || jc === 'distribute') props.align = 'both';
  const ind = child(pPr, 'w:ind');
  const num = (v: string | undefined) => (v !== undefined && Number.isFinite(Number(v)) ? Number(v) : undefined);
  if (ind) {
    const left = num(ind.attrs['w:left'] ?? ind.attrs['w:start']);
    const right = num(ind.attrs['w:right'] ?? ind.attrs['w:end']);
    const first = num(ind.attrs['w:firstLine']);
    const hanging = num(ind.attrs['w:hanging']);
    if (left !== undefined) props.indLeft = left;
    if (right !== undefined) props.indRight = right;
    if (first !== undefined) props.indFirstLine = first;
    if (hanging !== undefined) props.indHanging = hanging;
  }
  const spacing = child(pPr, 'w:spacing');
  if (spacing) {
    const before = num(spacing.attrs['w:before']);
    const after = num(spacing.attrs['w:after']);
    const line = num(spacing.attrs['w:line']);
    if (before !== undefined) props.spaceBefore = before;
    if (after !== undefined) props.spaceAfter = after;
    if (line !== undefined) props.line = line;
    if (spacing.attrs['w:lineRule']) props.lineRule = spacing.attrs['w:lineRule'];
  }
  const numPr = child(pPr, 'w:numPr');
  if (numPr) {
    const id = child(numPr, 'w:numId')?.attrs['w:val'];
    if (id !== undefined) props.numId = id;
    const lvl = num(child(numPr, 'w:ilvl')?.attrs['w:val']);
    props.ilvl = lvl ?? 0;
  }
  return props;
}

export const readRunPropsXml = (raw: string | null | undefined): RunProps => readRunProps(parsePart(raw));
export const readParaPropsXml = (raw: string | null | undefined): ParaProps => readParaProps(parsePart(raw));

interface Replacement {
  /** Child element names to take out. */
  remove: string[];
  /** Elements to put in, each under the name that decides its place. */
  add: { name: string; xml: string }[];
}

/** Rewrites a properties element: removes and adds children, keeping every other child as written. */
function patch(raw: string | null | undefined, wrapper: string, order: string[], changes: Replacement[]): string {
  const src = raw ?? '';
  const el = parsePart(src);
  const removed = new Set(changes.flatMap((c) => c.remove));
  type Item = { rank: number; xml: string };
  const items: Item[] = [];
  let lastRank = -1;
  for (const c of el?.children ?? []) {
    if (c.type !== 'el') continue;
    const rank = order.indexOf(c.name);
    if (rank >= 0) lastRank = rank;
    if (removed.has(c.name)) continue;
    items.push({ rank: rank >= 0 ? rank : lastRank, xml: src.slice(c.start, c.end) });
  }
  for (const change of changes) for (const a of change.add) items.push({ rank: order.indexOf(a.name), xml: a.xml });
  const sorted = items.map((item, index) => ({ ...item, index })).sort((a, b) => a.rank - b.rank || a.index - b.index);
  if (sorted.length === 0) return '';
  const open = el && el.openEnd !== el.end ? src.slice(el.start, el.openEnd) : el ? src.slice(el.start, el.openEnd).replace(/\/>$/, '>') : `<${wrapper}>`;
  return `${open}${sorted.map((i) => i.xml).join('')}</${wrapper}>`;
}

const nameOfHighlight = (hex: string): string | undefined => Object.keys(HIGHLIGHT_NAMES).find((k) => HIGHLIGHT_NAMES[k] === hex.toUpperCase());

/** The `w:rPr` for the wanted properties: the original text when nothing differs. */
export function writeRunProps(raw: string | null | undefined, wanted: RunProps): string {
  const was = readRunPropsXml(raw);
  const el = parsePart(raw);
  const changes: Replacement[] = [];
  const flag = (key: 'bold' | 'italic' | 'strike', names: string[]) => {
    if (!!was[key] === !!wanted[key]) return;
    changes.push({ remove: names, add: wanted[key] ? [{ name: names[0]!, xml: tag(names[0]!, {}, true) }] : [] });
  };
  flag('bold', ['w:b', 'w:bCs']);
  flag('italic', ['w:i', 'w:iCs']);
  flag('strike', ['w:strike']);
  if (was.underline !== wanted.underline) changes.push({ remove: ['w:u'], add: wanted.underline ? [{ name: 'w:u', xml: tag('w:u', { 'w:val': wanted.underline }, true) }] : [] });
  if (was.vertAlign !== wanted.vertAlign) changes.push({ remove: ['w:vertAlign'], add: wanted.vertAlign ? [{ name: 'w:vertAlign', xml: tag('w:vertAlign', { 'w:val': wanted.vertAlign }, true) }] : [] });
  if (was.color !== wanted.color) changes.push({ remove: ['w:color'], add: wanted.color ? [{ name: 'w:color', xml: tag('w:color', { 'w:val': wanted.color }, true) }] : [] });
  if (was.highlight !== wanted.highlight) {
    const named = wanted.highlight ? nameOfHighlight(wanted.highlight) : undefined;
    const add = !wanted.highlight
      ? []
      : named
        ? [{ name: 'w:highlight', xml: tag('w:highlight', { 'w:val': named }, true) }]
        : [{ name: 'w:shd', xml: tag('w:shd', { 'w:val': 'clear', 'w:color': 'auto', 'w:fill': wanted.highlight }, true) }];
    changes.push({ remove: ['w:highlight', 'w:shd'], add });
  }
  if (was.fontFamily !== wanted.fontFamily) {
    const old = child(el, 'w:rFonts');
    const attrs: Record<string, string> = { ...(old?.attrs ?? {}) };
    delete attrs['w:asciiTheme'];
    delete attrs['w:hAnsiTheme'];
    if (wanted.fontFamily) {
      attrs['w:ascii'] = wanted.fontFamily;
      attrs['w:hAnsi'] = wanted.fontFamily;
    } else {
      delete attrs['w:ascii'];
      delete attrs['w:hAnsi'];
    }
    changes.push({ remove: ['w:rFonts'], add: Object.keys(attrs).length ? [{ name: 'w:rFonts', xml: tag('w:rFonts', attrs, true) }] : [] });
  }
  if (was.fontSize !== wanted.fontSize) {
    const add = wanted.fontSize
      ? [
          { name: 'w:sz', xml: tag('w:sz', { 'w:val': wanted.fontSize }, true) },
          { name: 'w:szCs', xml: tag('w:szCs', { 'w:val': wanted.fontSize }, true) },
        ]
      : [];
    changes.push({ remove: ['w:sz', 'w:szCs'], add });
  }
  if (changes.length === 0) return raw ?? '';
  return patch(raw, 'w:rPr', RPR_ORDER, changes);
}

const same = (a: unknown, b: unknown) => a === b;

/** The `w:pPr` for the wanted properties: the original text when nothing differs. */
export function writeParaProps(raw: string | null | undefined, wanted: ParaProps): string {
  const was = readParaPropsXml(raw);
  const el = parsePart(raw);
  const changes: Replacement[] = [];
  if (!same(was.styleId, wanted.styleId)) changes.push({ remove: ['w:pStyle'], add: wanted.styleId ? [{ name: 'w:pStyle', xml: tag('w:pStyle', { 'w:val': wanted.styleId }, true) }] : [] });
  if (!same(was.align, wanted.align)) changes.push({ remove: ['w:jc'], add: wanted.align ? [{ name: 'w:jc', xml: tag('w:jc', { 'w:val': wanted.align }, true) }] : [] });
  const indKeys = ['indLeft', 'indRight', 'indFirstLine', 'indHanging'] as const;
  if (indKeys.some((k) => !same(was[k], wanted[k]))) {
    const attrs: Record<string, string> = { ...(child(el, 'w:ind')?.attrs ?? {}) };
    for (const key of ['w:left', 'w:start', 'w:right', 'w:end', 'w:firstLine', 'w:hanging']) delete attrs[key];
    if (wanted.indLeft !== undefined) attrs['w:left'] = String(wanted.indLeft);
    if (wanted.indRight !== undefined) attrs['w:right'] = String(wanted.indRight);
    if (wanted.indFirstLine !== undefined) attrs['w:firstLine'] = String(wanted.indFirstLine);
    if (wanted.indHanging !== undefined) attrs['w:hanging'] = String(wanted.indHanging);
    changes.push({ remove: ['w:ind'], add: Object.keys(attrs).length ? [{ name: 'w:ind', xml: tag('w:ind', attrs, true) }] : [] });
  }
  const spKeys = ['spaceBefore', 'spaceAfter', 'line', 'lineRule'] as const;
  if (spKeys.some((k) => !same(was[k], wanted[k]))) {
    const attrs: Record<string, string> = { ...(child(el, 'w:spacing')?.attrs ?? {}) };
    for (const key of ['w:before', 'w:after', 'w:line', 'w:lineRule']) delete attrs[key];
    if (wanted.spaceBefore !== undefined) attrs['w:before'] = String(wanted.spaceBefore);
    if (wanted.spaceAfter !== undefined) attrs['w:after'] = String(wanted.spaceAfter);
    if (wanted.line !== undefined) attrs['w:line'] = String(wanted.line);
    if (wanted.lineRule !== undefined) attrs['w:lineRule'] = wanted.lineRule;
    changes.push({ remove: ['w:spacing'], add: Object.keys(attrs).length ? [{ name: 'w:spacing', xml: tag('w:spacing', attrs, true) }] : [] });
  }
  if (!same(was.numId, wanted.numId) || (wanted.numId !== undefined && !same(was.ilvl ?? 0, wanted.ilvl ?? 0))) {
    const add = wanted.numId !== undefined
      ? [{ name: 'w:numPr', xml: `<w:numPr>${tag('w:ilvl', { 'w:val': wanted.ilvl ?? 0 }, true)}${tag('w:numId', { 'w:val': wanted.numId }, true)}</w:numPr>` }]
      : [];
    changes.push({ remove: ['w:numPr'], add });
  }
  if (changes.length === 0) return raw ?? '';
  return patch(raw, 'w:pPr', PPR_ORDER, changes);
}

/// List numbering (`word/numbering.xml`): which lists are bulleted or numbered, and the marker
/// each paragraph of a list shows.
import type { Node as PmNode } from 'prosemirror-model';
import type { ParaProps } from './props';
import { child, elements, parseXml } from './xml';

export interface ListLevel {
  format: string;
  text: string;
  start: number;
}

export type Numbering = Map<string, ListLevel[]>;

export function readNumbering(xml: string | null): Numbering {
  const lists: Numbering = new Map();
  if (!xml) return lists;
  const root = elements(parseXml(xml)).find((e) => e.name === 'w:numbering');
  if (!root) return lists;
  const abstract = new Map<string, ListLevel[]>();
  for (const a of elements(root, 'w:abstractNum')) {
    const levels: ListLevel[] = [];
    for (const lvl of elements(a, 'w:lvl')) {
      const index = Number(lvl.attrs['w:ilvl']) || 0;
      levels[index] = {
        format: child(lvl, 'w:numFmt')?.attrs['w:val'] ?? 'decimal',
        text: child(lvl, 'w:lvlText')?.attrs['w:val'] ?? '',
        start: Number(child(lvl, 'w:start')?.attrs['w:val'] ?? 1),
      };
    }
    abstract.set(a.attrs['w:abstractNumId'] ?? '', levels);
  }
  for (const num of elements(root, 'w:num')) {
    const id = num.attrs['w:numId'];
    const abs = child(num, 'w:abstractNumId')?.attrs['w:val'];
    if (id !== undefined && abs !== undefined) lists.set(id, abstract.get(abs) ?? []);
  }
  return lists;
}

export function listType(numbering: Numbering, props: ParaProps): 'bullet' | 'numbered' | null {
  if (props.numId === undefined || props.numId === '0') return null;
  const level = numbering.get(props.numId)?.[props.ilvl ?? 0];
  if (!level) return null;
  return level.format === 'bullet' ? 'bullet' : level.format === 'none' ? null : 'numbered';
}

const roman = (n: number): string => {
  const table: [number, string][] = [[1000, 'm'], [900, 'cm'], [500, 'd'], [400, 'cd'], [100, 'c'], [90, 'xc'], [50, 'l'], [40, 'xl'], [10, 'x'], [9, 'ix'], [5, 'v'], [4, 'iv'], [1, 'i']];
  let out = '';
  for (const [value, letters] of table) while (n >= value) { out += letters; n -= value; }
  return out;
};

function formatNumber(n: number, format: string): string {
  switch (format) {
    case 'lowerLetter': return String.fromCharCode(97 + ((n - 1) % 26));
    case 'upperLetter': return String.fromCharCode(65 + ((n - 1) % 26));
    case 'lowerRoman': return roman(n);
    case 'upperRoman': return roman(n).toUpperCase();
    default: return String(n);
  }
}

/** The marker of every list paragraph, by document position. */
export function listMarkers(doc: PmNode, numbering: Numbering): Map<number, string> {
  const counters = new Map<string, number[]>();
  const markers = new Map<number, string>();
  doc.descendants((node, pos) => {
    if (node.type.name !== 'paragraph') return true;
    const props = node.attrs.props as ParaProps;
    if (props.numId === undefined || props.numId === '0') return false;
    const levels = numbering.get(props.numId);
    const ilvl = props.ilvl ?? 0;
    const level = levels?.[ilvl];
    if (!levels || !level) return false;
    const counts = counters.get(props.numId) ?? [];
    counts[ilvl] = (counts[ilvl] ?? (level.start - 1)) + 1;
    counts.length = ilvl + 1;
    counters.set(props.numId, counts);
    if (level.format === 'bullet') markers.set(pos, level.text && level.text.charCodeAt(0) < 0xf000 ? level.text : '\u2022');
    else if (level.format !== 'none')
      markers.set(pos, level.text.replace(/%(\d)/g, (_m, d: string) => {
        const i = Number(d) - 1;
        return formatNumber(counts[i] ?? levels[i]?.start ?? 1, levels[i]?.format ?? 'decimal');
      }));
    return false;
  });
  return markers;
}

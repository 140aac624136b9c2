/// List numbering (`word/numbering.xml`): which lists are bulleted or numbered, and the marker
/// each paragraph of a list shows.
import type { Node as PmNode } from 'prosemirror-model';
import type { ParaProps } from './props';
import { child, elements, parseXml } from './xml';

export interface ListLevel {
  format: string;
  text: string;
  start: number;
  /** The level's indentation (twips): where its text starts, and how far the marker hangs left of it. */
  indLeft?: number;
  indHanging?: number;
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
      const ind = child(child(lvl, 'w:pPr'), 'w:ind');
      const twips = (value: string | undefined) => (value !== undefined && Number.isFinite(Number(value)) ? Number(value) : undefined);
      levels[index] = {
        format: child(lvl, 'w:numFmt')?.attrs['w:val'] ?? 'decimal',
        text: child(lvl, 'w:lvlText')?.attrs['w:val'] ?? '',
        start: Number(child(lvl, 'w:start')?.attrs['w:val'] ?? 1),
        indLeft: twips(ind?.attrs['w:left'] ?? ind?.attrs['w:start']),
        indHanging: twips(ind?.attrs['w:hanging']),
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

export interface ListMarker {
  text: string;
  /** The list level's indentation, for a paragraph that sets none of its own. */
  indent?: { left: number; hanging: number };
}

/** The marker of every list paragraph, by document position. */
export function listMarkers(doc: PmNode, numbering: Numbering): Map<number, ListMarker> {
  const counters = new Map<string, number[]>();
  const markers = new Map<number, ListMarker>();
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
    // The paragraph's own indentation wins over its level's (direct formatting comes first).
    const own = props.indLeft !== undefined || props.indHanging !== undefined || props.indFirstLine !== undefined;
    const indent = !own && level.indLeft !== undefined ? { left: level.indLeft, hanging: level.indHanging ?? 0 } : undefined;
    if (level.format === 'bullet') markers.set(pos, { text: level.text && level.text.charCodeAt(0) < 0xf000 ? level.text : '\u2022', indent });
    else if (level.format !== 'none')
      markers.set(pos, {
        text: level.text.replace(/%(\d)/g, (_m, d: string) => {
          const i = Number(d) - 1;
          return formatNumber(counts[i] ?? levels[i]?.start ?? 1, levels[i]?.format ?? 'decimal');
        }),
        indent,
      });
    return false;
  });
  return markers;
}

const NUMBERING_NS = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';

/** Adds a list of that kind to the numbering part's text (a new part when there is none); the
 *  list's levels are added to `numbering` too. Returns the new text and the list's id. */
export function addList(xml: string | null, numbering: Numbering, kind: 'bullet' | 'numbered'): { xml: string; numId: string } {
  const ids = (re: RegExp) => [...(xml ?? '').matchAll(re)].map((m) => Number(m[1])).filter(Number.isFinite);
  const abstractId = Math.max(0, ...ids(/w:abstractNumId="(\d+)"/g), ...ids(/<w:abstractNumId w:val="(\d+)"/g)) + 1;
  const numId = String(Math.max(0, ...ids(/<w:num w:numId="(\d+)"/g), ...[...numbering.keys()].map(Number).filter(Number.isFinite)) + 1);
  const levels: ListLevel[] = [];
  let lvls = '';
  for (let i = 0; i < 9; i++) {
    const indent = { indLeft: 720 * (i + 1), indHanging: 360 };
    const level: ListLevel = kind === 'bullet' ? { format: 'bullet', text: ['\u2022', '\u25E6', '\u25AA'][i % 3]!, start: 1, ...indent } : { format: ['decimal', 'lowerLetter', 'lowerRoman'][i % 3]!, text: `%${i + 1}.`, start: 1, ...indent };
    levels.push(level);
    lvls += `<w:lvl w:ilvl="${i}"><w:start w:val="1"/><w:numFmt w:val="${level.format}"/><w:lvlText w:val="${level.text}"/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="${indent.indLeft}" w:hanging="${indent.indHanging}"/></w:pPr></w:lvl>`;
  }
  numbering.set(numId, levels);
  const abstract = `<w:abstractNum w:abstractNumId="${abstractId}"><w:multiLevelType w:val="hybridMultilevel"/>${lvls}</w:abstractNum>`;
  const num = `<w:num w:numId="${numId}"><w:abstractNumId w:val="${abstractId}"/></w:num>`;
  if (!xml) return { numId, xml: `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:numbering xmlns:w="${NUMBERING_NS}">${abstract}${num}</w:numbering>` };
  // Every abstract definition comes before the first list that uses one.
  const firstNum = xml.search(/<w:num\b[ >]/);
  const withAbstract = firstNum >= 0 ? xml.slice(0, firstNum) + abstract + xml.slice(firstNum) : xml.replace(/<\/w:numbering>\s*$/, `${abstract}</w:numbering>`);
  return { numId, xml: withAbstract.replace(/<\/w:numbering>\s*$/, `${num}</w:numbering>`) };
}

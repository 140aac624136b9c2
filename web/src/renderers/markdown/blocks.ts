/// The reading view parses a document block by block: the source is cut into runs of top-level
/// blocks at places where nothing can carry over from one run to the next, each run is parsed on its
/// own and cached by its text. An edit cuts again only the region around the change and keeps the
/// runs before and after it, parsed as they were, so it re-parses only the runs it touched.
///
/// A cut goes before a line that starts in the first column after a blank line, is not a list item
/// or `---`, and is not inside a fenced code block, a math block, a multi-line raw HTML block or the front
/// matter. Where the line structure alone cannot tell whether such a block is open (an indented fence
/// after an open list item may belong to the item or start a top-level block), every reading is
/// followed and a cut is made only where all of them agree.
///
/// Reference and footnote labels are the one thing that reaches across runs: `[x]` is a reference
/// only when `[x]: ...` is defined somewhere in the document. A run that mentions a label defined
/// elsewhere is parsed with a stand-in definition appended, which is dropped again afterwards. The
/// stand-in only makes the parser see a reference; where a reference points is looked up at render
/// time in the definitions of the whole document (see documentView.ts).
import type { Heading, Nodes, Root, RootContent } from 'mdast';
import { limitNesting, nodeText, parseWithProcessor } from './parse';

export interface Chunk {
  text: string;
  /** 1-based source line of the chunk's first line. */
  line: number;
  /** Offset of the chunk's first character in the source. */
  offset: number;
  /**
   * For a chunk that starts inside a long table: the table's header and delimiter lines, which the
   * chunk's rows are parsed under (and which are dropped again from its tree).
   */
  head?: string;
}

export interface ScannedHeading {
  depth: number;
  /** The heading's source text (ATX markers removed, setext lines joined). */
  raw: string;
  /** Index of the chunk it sits in. */
  chunk: number;
}

/** What a line scan sees of the whole document before any run is parsed. */
export interface Prescan {
  /** Top-level headings in document order. */
  headings: ScannedHeading[];
  /** Identifiers of top-level footnote definitions in document order, with their chunk. */
  footnotes: Array<{ id: string; chunk: number }>;
  /** Normalised labels that look defined (`l:` references, `f:` footnotes). */
  labels: Set<string>;
  /** The first chunk defining each of `labels`. */
  labelChunks: Map<string, number>;
}

// --- line scan -------------------------------------------------------------------------------

interface Reading {
  /** The open block that may span blank lines: fence, math or raw HTML; null when none. */
  open: string | null;
  /** Content indent of the open top-level list item; 0 when none. */
  item: number;
  /** The previous line was top-level paragraph text. */
  para: boolean;
}

const FENCE = /^(`{3,}|~{3,})(.*)$/;
const MATH = /^(\$\$+)([^$]*)$/;
const HTML_OPEN: Array<[RegExp, RegExp]> = [
  [/^<(?:script|pre|style|textarea)(?:[\s>]|$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^<!--/, /-->/],
  [/^<\?/, /\?>/],
  [/^<![A-Za-z]/, />/],
  [/^<!\[CDATA\[/, /\]\]>/],
];
// Raw HTML blocks that end at the next blank line: block-level tag names, and (where it does not
// continue a paragraph) a line holding just one open or closing tag.
const HTML_BLOCK_TAG = new RegExp(
  '^</?(?:address|article|aside|base|basefont|blockquote|body|caption|center|col|colgroup|dd|details|dialog|dir|div|dl|dt|' +
    'fieldset|figcaption|figure|footer|form|frame|frameset|h[1-6]|head|header|hr|html|iframe|legend|li|link|main|menu|' +
    'menuitem|nav|noframes|ol|optgroup|option|p|param|search|section|summary|table|tbody|td|tfoot|th|thead|title|tr|' +
    'track|ul)(?:[\\s>]|/>|$)',
  'i',
);
const HTML_LONE_TAG = /^<\/?[A-Za-z][A-Za-z0-9-]*(?:[\s/][^<>]*)?>[ \t]*$/;
const LIST_MARKER = /^([-+*]|\d{1,9}[.)])([ \t]+|$)/;
const ATX = /^(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$/;
const SETEXT = /^(=+|-+)[ \t]*$/;
const THEMATIC = /^(?:(?:\*[ \t]*){3,}|(?:-[ \t]*){3,}|(?:_[ \t]*){3,})$/;
const DEFINITION = /^\[(\^?)((?:[^\]\\]|\\.){1,999})\]:/;
const CONTAINER_PREFIX = /^(?:[ \t]*(?:>|[-+*]|\d{1,9}[.)])(?=[ \t]|$))*[ \t]*/;
const BLANK = /^[ \t]*$/;

// Every block pattern above is anchored at a given first character: most lines (paragraph text)
// are told apart by their first character alone, before any pattern runs. The line scan reads every
// line of a document before its first screen is shown.
const startsBlockSyntax = (c: number) => c === 96 /* ` */ || c === 126 /* ~ */ || c === 36 /* $ */ || c === 60; /* < */
const startsListMarker = (c: number) => c === 45 /* - */ || c === 43 /* + */ || c === 42 /* * */ || (c >= 48 && c <= 57);
const startsThematic = (c: number) => c === 42 || c === 45 || c === 95; /* * - _ */

/** Columns of leading white space (tabs to the next multiple of four) and the rest of the line. */
function indentOf(line: string): [number, string] {
  let col = 0;
  let i = 0;
  for (; i < line.length; i += 1) {
    const c = line.charCodeAt(i);
    if (c === 32) col += 1;
    else if (c === 9) col += 4 - (col % 4);
    else break;
  }
  return [col, line.slice(i)];
}

/** Content indent of a list item opened by this line, or 0 when the line opens none. */
function listItemIndent(indent: number, rest: string): number {
  if (indent > 3 || !startsListMarker(rest.charCodeAt(0))) return 0;
  const m = LIST_MARKER.exec(rest);
  if (!m) return 0;
  // `***` and `- - -` are thematic breaks, not items.
  if (THEMATIC.test(rest)) return 0;
  const spaces = m[2].length;
  if (m[2] === '' || BLANK.test(rest.slice(m[0].length)) || spaces > 4) return indent + m[1].length + 1;
  return indent + m[1].length + spaces;
}

function opens(rest: string): string | null {
  if (!startsBlockSyntax(rest.charCodeAt(0))) return null;
  const fence = FENCE.exec(rest);
  if (fence && !(fence[1][0] === '`' && fence[2].includes('`'))) return `${fence[1][0]}${fence[1].length}`;
  const math = MATH.exec(rest);
  if (math) return `$${math[1].length}`;
  for (let type = 0; type < HTML_OPEN.length; type += 1) {
    const [start, end] = HTML_OPEN[type];
    if (start.test(rest)) return end.test(rest) ? null : `h${type}`;
  }
  return null;
}

function opensBlock(rest: string): boolean {
  if (!startsBlockSyntax(rest.charCodeAt(0))) return false;
  return FENCE.test(rest) || MATH.test(rest) || rest.startsWith('<');
}

function isOpener(rest: string): boolean {
  const c = rest.charCodeAt(0);
  if (!startsBlockSyntax(c) && !startsThematic(c) && c !== 35 /* # */ && c !== 62 /* > */) return false;
  return (
    FENCE.test(rest) || MATH.test(rest) || HTML_OPEN.some(([start]) => start.test(rest)) || HTML_BLOCK_TAG.test(rest) ||
    ATX.test(rest) || THEMATIC.test(rest) || rest.startsWith('>')
  );
}

function closes(open: string, indent: number, rest: string, line: string): boolean {
  const kind = open[0];
  if (kind === 'x') return false;
  if (kind === 'b') return BLANK.test(line);
  if (kind === 'h') return HTML_OPEN[Number(open.slice(1))][1].test(line);
  if (indent > 3) return false;
  const size = Number(open.slice(1));
  let n = 0;
  while (n < rest.length && rest[n] === kind) n += 1;
  return n >= size && BLANK.test(rest.slice(n));
}

const FRESH: Reading = { open: null, item: 0, para: false };

/** The next readings after one line; more than one where the line can be read two ways. */
function step(r: Reading, line: string, indent: number, rest: string, blank: boolean, prevBlank: boolean): Reading[] {
  if (r.open) return closes(r.open, indent, rest, line) ? [FRESH] : [r];
  if (blank) return [r.para ? { ...r, para: false } : r];
  if (r.item > 0) {
    if (indent >= r.item) return [r.para ? { ...r, para: false } : r];
    const item = listItemIndent(indent, rest);
    if (item > 0) return [{ open: null, item, para: false }];
    if (!prevBlank && !isOpener(rest)) {
      // A lazy continuation of the item's paragraph, or a paragraph after the list.
      return [{ ...r, para: false }, ...topLevel(FRESH, indent, rest)];
    }
    return topLevel(FRESH, indent, rest);
  }
  return topLevel(r, indent, rest);
}

function topLevel(r: Reading, indent: number, rest: string): Reading[] {
  if (indent > 3) return [r];
  const open = opens(rest);
  if (open) return [{ open, item: 0, para: false }];
  const c = rest.charCodeAt(0);
  if (c === 60 && HTML_BLOCK_TAG.test(rest)) return [{ open: 'b', item: 0, para: false }];
  // A lone tag starts a raw HTML block unless it continues a paragraph; the pattern is looser than
  // the tag syntax, so the paragraph reading is kept as well.
  if (c === 60 && HTML_LONE_TAG.test(rest)) return r.para ? [r] : [{ open: 'b', item: 0, para: false }, { open: null, item: 0, para: true }];
  const item = listItemIndent(indent, rest);
  if (item > 0) {
    // After paragraph text some items cannot start a list (an ordered one not at 1, an empty one).
    return r.para ? [{ open: null, item, para: false }, r] : [{ open: null, item, para: false }];
  }
  if (c === 62 || (c === 35 && ATX.test(rest)) || (startsThematic(c) && THEMATIC.test(rest))) return [FRESH];
  if (r.para && (c === 61 || c === 45) && SETEXT.test(rest)) return [FRESH];
  return [r.para ? r : { open: null, item: 0, para: true }];
}

const readingKey = (r: Reading) => `${r.open ?? ''}|${r.item}|${r.para ? 1 : 0}`;
const MAX_READINGS = 16;

/** Identifier of a label as the syntax tree gives it (white space collapsed, case folded). */
export function labelId(label: string): string {
  return label.replace(/[\t\n\r ]+/g, ' ').replace(/^ | $/g, '').toLowerCase().toUpperCase().toLowerCase();
}

function frontMatterEnd(source: string): number {
  if (!source.startsWith('---')) return -1;
  const lines = source.split('\n');
  if (!/^---[ \t]*$/.test(lines[0])) return -1;
  for (let i = 1; i < lines.length; i += 1) if (/^---[ \t]*$/.test(lines[i])) return i;
  return -1;
}

/** What the line scan records of one chunk. */
export interface ChunkScan {
  /** `at`: the heading's first line, counted from the chunk's first line (0). */
  headings: Array<{ depth: number; raw: string; at: number }>;
  footnotes: string[];
  labels: string[];
}

/** Chunks with their start offsets and what the scan saw in each. */
export interface Cut {
  chunks: Chunk[];
  scans: ChunkScan[];
}

const newScan = (): ChunkScan => ({ headings: [], footnotes: [], labels: [] });

// A long table is one block, and parsing tens of thousands of rows at once freezes the page, so
// the rows of a top-level table written with leading pipes are cut into runs too. A run of rows is
// parsed under a copy of the table's header and delimiter lines, and the reading view puts the runs
// back together into one table. Where a run of rows ends depends on the row's text only (as for
// sections), so that an edit in a long table cuts again just around the change.
const DELIMITER_ROW = /^\|?[ \t]*:?-+:?[ \t]*(?:\|[ \t]*:?-+:?[ \t]*)*\|?[ \t]*$/;
const ROWS_MIN = 16;
const ROWS_MAX = 256;

/** Cells of a table line: its pipes that are not escaped, less a leading and a trailing one. */
function cellCount(line: string): number {
  const trimmed = line.trim();
  let pipes = 0;
  for (let i = 0; i < trimmed.length; i += 1) {
    if (trimmed[i] === '\\') i += 1;
    else if (trimmed[i] === '|') pipes += 1;
  }
  const lead = trimmed.startsWith('|') ? 1 : 0;
  const trail = trimmed.length > 1 && trimmed.endsWith('|') && !trimmed.endsWith('\\|') ? 1 : 0;
  return pipes - lead - trail + 1;
}

function rowBoundary(line: string): boolean {
  let hash = line.length;
  const end = Math.min(line.length, 64);
  for (let i = 0; i < end; i += 1) hash = (hash * 31 + line.charCodeAt(i)) | 0;
  return (hash & 63) === 0;
}

/**
 * Cuts `source` from `start`, which is 0 or the start of a chunk (where the scan starts afresh), at
 * line `startLine` (0-based). Stops before a cut at an offset for which `stopAt` holds and returns
 * that offset; the chunk after it and everything further are then left to the caller.
 */
function cutFrom(
  source: string,
  start: number,
  startLine: number,
  startHead?: string,
  stopAt?: (offset: number, head: string | undefined) => boolean,
): Cut & { stop: number | null } {
  const chunks: Chunk[] = [];
  const scans: ChunkScan[] = [];
  let scan = newScan();
  let readings: Reading[] = [FRESH];
  let chunkStart = start;
  let chunkLine = startLine;
  let chunkHead = startHead;
  let offset = start;
  let prevBlank = true;
  let paraLines: string[] = [];
  // Inside a top-level table with leading pipes: its header and delimiter lines, and the rows since
  // the last cut. `header` is a line that may be a table's header (one opening a paragraph).
  let head = startHead ?? null;
  let rows = 0;
  // Rows continue a table, which the line scan reads as paragraph text.
  if (head !== null) {
    readings = [{ open: null, item: 0, para: true }];
    prevBlank = false;
  }
  let header: string | null = null;
  const push = (chunk: Chunk) => chunks.push(chunk.head === undefined ? { text: chunk.text, line: chunk.line, offset: chunk.offset } : chunk);
  const fmEnd = start === 0 ? frontMatterEnd(source) : -1;
  // A text that starts with `---` but has no front matter parses footnote definitions differently
  // throughout (as paragraphs); only the whole text parses such a document faithfully.
  const noCuts = start === 0 && fmEnd < 0 && /^---/.test(source);

  for (let i = startLine; offset <= source.length; i += 1) {
    const eol = source.indexOf('\n', offset);
    const raw = eol < 0 ? source.slice(offset) : source.slice(offset, eol);
    const nextOffset = eol < 0 ? source.length + 1 : eol + 1;
    const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
    if (i <= fmEnd) {
      offset = nextOffset;
      prevBlank = false;
      continue;
    }
    const [indent, rest] = indentOf(line);
    const blank = rest.length === 0;
    const inPara = readings.length === 1 && readings[0].para && !readings[0].open && readings[0].item === 0;
    if (head !== null && !(inPara && indent === 0 && rest.startsWith('|'))) head = null;
    if (head !== null && offset > chunkStart && (rows >= ROWS_MAX || (rows >= ROWS_MIN && rowBoundary(line)))) {
      push({ text: source.slice(chunkStart, offset), line: chunkLine + 1, offset: chunkStart, head: chunkHead });
      scans.push(scan);
      if (stopAt?.(offset, head)) return { chunks, scans, stop: offset };
      scan = newScan();
      chunkStart = offset;
      chunkLine = i;
      chunkHead = head;
      rows = 0;
    }
    if (head !== null) rows += 1;
    // A chunk never starts with `---` (at the start of a text that opens front matter), nor with a
    // line that opens a block of its own (how a list item before it closes depends on what follows).
    if (
      !noCuts && !blank && prevBlank && indent === 0 && i > 0 && offset > chunkStart && readings.every((r) => r.open === null) &&
      listItemIndent(0, rest) === 0 && !rest.startsWith('---') && !opensBlock(rest)
    ) {
      push({ text: source.slice(chunkStart, offset), line: chunkLine + 1, offset: chunkStart, head: chunkHead });
      scans.push(scan);
      if (stopAt?.(offset, undefined)) return { chunks, scans, stop: offset };
      scan = newScan();
      chunkStart = offset;
      chunkLine = i;
      chunkHead = undefined;
      readings = [FRESH];
    }

    // What the scan records follows the first reading; the parse corrects it later if needed.
    const main = readings[0];
    if (!main.open && !blank) {
      const topLevelLine = main.item === 0 || indent < main.item;
      if (topLevelLine && indent <= 3) {
        const first = rest.charCodeAt(0);
        const atx = first === 35 ? ATX.exec(rest) : null;
        if (atx) scan.headings.push({ depth: atx[1].length, raw: atx[2] ?? '', at: i - chunkLine });
        else if (main.para && (first === 61 || first === 45) && SETEXT.test(rest) && paraLines.length > 0 && !(rest[0] === '-' && listItemIndent(indent, rest) > 0)) {
          scan.headings.push({ depth: rest[0] === '=' ? 1 : 2, raw: paraLines.join('\n'), at: i - chunkLine - paraLines.length });
        }
        const def = first === 91 /* [ */ ? DEFINITION.exec(rest) : null;
        if (def?.[1] && !main.para) scan.footnotes.push(labelId(def[2]));
      }
      // A definition holds `]:`; most lines with a link do not.
      const def = rest.includes(']:') ? DEFINITION.exec(rest.replace(CONTAINER_PREFIX, '')) : null;
      if (def) scan.labels.push(`${def[1] ? 'f' : 'l'}:${labelId(def[2])}`);
    }

    // Most lines have one reading that stays one: nothing to tell apart then.
    const only = readings.length === 1 ? step(readings[0], line, indent, rest, blank, prevBlank) : null;
    const next: Reading[] = only?.length === 1 ? only : [];
    if (next !== only) {
      const seen = new Set<string>();
      for (const r of readings) {
        for (const n of r === readings[0] && only ? only : step(r, line, indent, rest, blank, prevBlank)) {
          const key = readingKey(n);
          if (!seen.has(key)) {
            seen.add(key);
            next.push(n);
          }
        }
      }
    }
    // Too many readings to follow: assume the worst (something stays open) from here on.
    readings = next.length > MAX_READINGS ? [{ open: 'x', item: 0, para: false }] : next;
    const mainNext = readings[0];
    const paraNext = readings.length === 1 && mainNext.para && !mainNext.open && mainNext.item === 0;
    if (head === null && header !== null && inPara && paraNext && DELIMITER_ROW.test(line) && line.includes('|') && cellCount(line) === cellCount(header)) {
      head = `${header}\n${line}\n`;
      rows = 0;
    }
    header = paraNext && !inPara && indent === 0 && rest.startsWith('|') ? line : null;
    // Grown in place: copying it for every line made long paragraphs (and tables) quadratic.
    if (!mainNext.open && mainNext.item === 0 && mainNext.para) {
      if (!main.para) paraLines = [];
      paraLines.push(rest.trim());
    } else if (paraLines.length > 0) {
      paraLines = [];
    }
    prevBlank = blank;
    offset = nextOffset;
  }
  push({ text: source.slice(chunkStart), line: chunkLine + 1, offset: chunkStart, head: chunkHead });
  scans.push(scan);
  return { chunks, scans, stop: null };
}

/** Cuts the whole source into chunks. */
export function cutChunks(source: string): Cut {
  const { chunks, scans } = cutFrom(source, 0, 0);
  if (chunks.length > 1 && chunks[chunks.length - 1].text === '') {
    chunks.pop();
    scans.pop();
  }
  return { chunks, scans };
}

/**
 * The cut of `source`, an edited version of the text cut as `before`: only the region around the
 * change is cut again, from the chunk before the one where the change starts (whose first line, and
 * everything above it, the change leaves as it was) until a new cut lands where an old one did
 * after the change, from which point the scan would find what it found before. The result equals
 * `cutChunks(source)`; the old chunks [0, from) are kept at the start and [to, ...) at the end (their
 * texts and scans as they were, their lines and offsets moved).
 */
export function recut(before: Cut, oldSource: string, source: string): Cut & { from: number; to: number } {
  const oldChunks = before.chunks;
  let prefix = 0;
  const limit = Math.min(oldSource.length, source.length);
  while (prefix < limit && oldSource.charCodeAt(prefix) === source.charCodeAt(prefix)) prefix += 1;
  let suffix = 0;
  while (
    suffix < limit - prefix &&
    oldSource.charCodeAt(oldSource.length - 1 - suffix) === source.charCodeAt(source.length - 1 - suffix)
  ) {
    suffix += 1;
  }
  const delta = source.length - oldSource.length;
  const changeEnd = source.length - suffix;

  // The chunk holding the first changed character, then one back.
  let lo = 0;
  let hi = oldChunks.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (oldChunks[mid].offset <= prefix) lo = mid;
    else hi = mid - 1;
  }
  const from = Math.max(0, lo - 1);
  const startOffset = from === 0 ? 0 : oldChunks[from].offset;
  const startLine = from === 0 ? 0 : oldChunks[from].line - 1;
  const startHead = from === 0 ? undefined : oldChunks[from].head;

  // Old chunk starts after the change, by their offset in the new text.
  const oldAt = new Map<number, number>();
  let k = oldChunks.length - 1;
  for (; k > from && oldChunks[k].offset + delta >= changeEnd; k -= 1) oldAt.set(oldChunks[k].offset + delta, k);
  // An old chunk is met again only where the scan is in the same state: a chunk of table rows is
  // kept only under the same header.
  const middle = cutFrom(source, startOffset, startLine, startHead, (offset, head) => oldAt.has(offset) && oldChunks[oldAt.get(offset)!].head === head);

  if (middle.stop === null) {
    const chunks = [...oldChunks.slice(0, from), ...middle.chunks];
    const scans = [...before.scans.slice(0, from), ...middle.scans];
    if (chunks.length > 1 && chunks[chunks.length - 1].text === '') {
      chunks.pop();
      scans.pop();
    }
    return { chunks, scans, from, to: oldChunks.length };
  }
  const to = oldAt.get(middle.stop)!;
  // Lines after the change move by the number of lines the change added or removed.
  const lastMid = middle.chunks[middle.chunks.length - 1];
  const nextLine = lastMid.line + countLines(lastMid.text);
  const moved = nextLine - oldChunks[to].line;
  const tail = oldChunks.slice(to).map((chunk) =>
    delta === 0 && moved === 0 ? chunk : { ...chunk, line: chunk.line + moved, offset: chunk.offset + delta },
  );
  return {
    chunks: [...oldChunks.slice(0, from), ...middle.chunks, ...tail],
    scans: [...before.scans.slice(0, from), ...middle.scans, ...before.scans.slice(to)],
    from,
    to,
  };
}

function countLines(text: string): number {
  let n = 0;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) n += 1;
  return n;
}

/** The document-wide view of a cut's scan, with chunk indexes. */
export function prescanOf(scans: ChunkScan[]): Prescan {
  const scan: Prescan = { headings: [], footnotes: [], labels: new Set(), labelChunks: new Map() };
  scans.forEach((s, chunk) => {
    for (const h of s.headings) scan.headings.push({ depth: h.depth, raw: h.raw, chunk });
    for (const id of s.footnotes) scan.footnotes.push({ id, chunk });
    for (const label of s.labels) {
      if (scan.labels.has(label)) continue;
      scan.labels.add(label);
      scan.labelChunks.set(label, chunk);
    }
  });
  return scan;
}

/** Cuts the source into chunks and notes the headings, footnotes and labels a line scan can see. */
export function splitChunks(source: string): { chunks: Chunk[]; scan: Prescan } {
  const { chunks, scans } = cutChunks(source);
  return { chunks, scan: prescanOf(scans) };
}

// --- parsing one chunk -----------------------------------------------------------------------

export interface ParsedChunk {
  /** Top-level nodes. */
  nodes: RootContent[];
  /** Each top-level node's start line, counted from the chunk's first line (1). */
  lines: number[];
  /** Every heading at any depth, in document order, with its text. */
  headings: Heading[];
  headingTexts: string[];
  /** Labels defined in the chunk (`l:` references, `f:` footnotes). */
  defined: string[];
  /** The chunk's own link reference definitions, in source order. */
  definitions: LinkDefinition[];
}

/** Where a reference link or image with this identifier points. */
export interface LinkDefinition {
  identifier: string;
  url: string;
  title: string | null;
}

const MENTION = /\[(\^?)((?:[^[\]\\]|\\.){1,999})\]/g;

/** Labels the chunk's text could refer to. */
export function mentionedLabels(text: string): string[] {
  if (!text.includes('[')) return [];
  const out = new Set<string>();
  for (const m of text.matchAll(MENTION)) out.add(`${m[1] ? 'f' : 'l'}:${labelId(m[2])}`);
  return [...out];
}

function stubFor(label: string): string {
  const id = label.slice(2);
  return label[0] === 'f' ? `[^${id}]: x\n\n` : `[${id}]: #\n\n`;
}

function describe(root: Root, from: number, to: number, shift: number): ParsedChunk {
  // Stand-ins sit before or after the chunk's own text and are dropped.
  const nodes = root.children.filter((node) => {
    const offset = node.position?.start.offset ?? 0;
    return offset >= from && offset < to;
  });
  const lines = nodes.map((node) => (node.position?.start.line ?? 1) - shift);
  const headings: Heading[] = [];
  const defined: string[] = [];
  const definitions: LinkDefinition[] = [];
  const walk = (node: Nodes) => {
    if (node.type === 'heading') headings.push(node);
    else if (node.type === 'definition') {
      defined.push(`l:${node.identifier}`);
      definitions.push({ identifier: node.identifier, url: node.url, title: node.title ?? null });
    }
    else if (node.type === 'footnoteDefinition') defined.push(`f:${node.identifier}`);
    if ('children' in node) for (const child of node.children) walk(child as Nodes);
  };
  for (const node of nodes) walk(node);
  return { nodes, lines, headings, headingTexts: headings.map((h) => nodeText(h)), defined, definitions };
}

// A chunk other than the last is followed in the document by a line in the first column, which
// closes whatever list item or quote is still open, and how it closes them depends on what that line
// starts: the next chunk's first line is therefore parsed after the chunk too (and dropped again).
// Stand-in definitions go after that line (which never opens a block: see the cuts above); in the
// last chunk, which may end inside an open block, they go before the text.
function parseChunkText(original: string, stubs: readonly string[], next: string | null, head = ''): ParsedChunk {
  // Limited here rather than by the parser, so that where the chunk ends is known in what is parsed.
  const text = limitNesting(original);
  const defs = stubs.map(stubFor).join('');
  if (next === null) {
    const tree = parseWithProcessor(defs + head + text);
    // Rows that the parser does not read as the table's rows go without the header.
    if (head && !dropHead(tree, defs.length, head)) return parseChunkText(text, stubs, next);
    return describe(tree, defs.length, Number.POSITIVE_INFINITY, 2 * stubs.length);
  }
  const gap = text.endsWith('\n\n') ? '' : text.endsWith('\n') ? '\n' : '\n\n';
  const tree = parseWithProcessor(`${head}${text}${gap}${next}\n\n${defs}`);
  if (head && !dropHead(tree, 0, head)) return parseChunkText(text, stubs, next);
  return describe(tree, 0, text.length, 0);
}

/**
 * A chunk of table rows was parsed under the table's header (at offset `at`): drop the header row,
 * start the table at its first row, and move every position back to where it is in the chunk.
 */
function dropHead(tree: Root, at: number, head: string): boolean {
  const table = tree.children.find((node) => node.position?.start.offset === at);
  if (table?.type !== 'table' || table.children.length < 2) return false;
  const lines = countLines(head);
  const shift = (node: Nodes) => {
    const pos = node.position;
    if (pos) {
      // New objects: a point may be shared between nodes.
      node.position = {
        start: { line: pos.start.line - lines, column: pos.start.column, offset: (pos.start.offset ?? 0) - head.length },
        end: { line: pos.end.line - lines, column: pos.end.column, offset: (pos.end.offset ?? 0) - head.length },
      };
    }
    if ('children' in node) for (const child of node.children) shift(child as Nodes);
  };
  for (const node of tree.children) {
    if ((node.position?.start.offset ?? -1) < at) continue;
    shift(node);
  }
  table.children.shift();
  table.position = { start: table.children[0].position!.start, end: table.position!.end };
  return true;
}

// Parsed chunks by text, then by next line, stand-ins and occurrence (a text that occurs twice in a
// document gets two copies of its tree, so that every node stands for one place in the document).
// The text is the outer key so that a lookup does not build a key as long as the text.
const chunkCache = new Map<string, Map<string, ParsedChunk>>();
let cachedChars = 0;
const CACHE_CHARS = 24 * 1024 * 1024;

const variantKey = (stubs: readonly string[], next: string | null, occurrence: number, head = '') =>
  `${occurrence}\u0000${next ?? '\u0003'}\u0000${stubs.join('\u0001')}\u0000${head}`;

function cacheGet(text: string, variant: string): ParsedChunk | undefined {
  const entry = chunkCache.get(text);
  const hit = entry?.get(variant);
  if (hit) {
    chunkCache.delete(text);
    chunkCache.set(text, entry!);
  }
  return hit;
}

function cacheSet(text: string, variant: string, value: ParsedChunk): void {
  let entry = chunkCache.get(text);
  if (!entry) {
    entry = new Map();
    chunkCache.set(text, entry);
    cachedChars += text.length;
  }
  entry.set(variant, value);
  while (cachedChars > CACHE_CHARS && chunkCache.size > 1) {
    const oldest = chunkCache.keys().next().value as string;
    chunkCache.delete(oldest);
    cachedChars -= oldest.length;
  }
}

function isCached(text: string, variant: string): boolean {
  return chunkCache.get(text)?.has(variant) ?? false;
}

/** A copy of a tree's nodes; positions are shared, as nothing changes them. */
function copyNode<T>(node: T): T {
  if (node === null || typeof node !== 'object') return node;
  if (Array.isArray(node)) return node.map((item) => copyNode(item)) as T;
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(node as Record<string, unknown>)) {
    out[key] = key === 'position' ? value : copyNode(value);
  }
  return out as T;
}

/** A parsed chunk with nodes of its own. */
function copyParsed(parsed: ParsedChunk): ParsedChunk {
  return { ...describe({ type: 'root', children: copyNode(parsed.nodes) }, 0, Number.POSITIVE_INFINITY, 0), lines: parsed.lines };
}

/** Parses one chunk; `next` is the first line of the chunk after it, or null for the last one. */
export function parseChunk(text: string, stubs: readonly string[], next: string | null, occurrence = 0, head = ''): ParsedChunk {
  const variant = variantKey(stubs, next, occurrence, head);
  const hit = cacheGet(text, variant);
  if (hit) return hit;
  let parsed: ParsedChunk;
  if (occurrence === 0) parsed = parseChunkText(text, stubs, next, head);
  else parsed = copyParsed(parseChunk(text, stubs, next, 0, head));
  cacheSet(text, variant, parsed);
  return parsed;
}

// --- a document ----------------------------------------------------------------------------

/** One document's chunks, parsed front to back, possibly over several calls. */
export class BlockDocument {
  readonly source: string;
  readonly chunks: Chunk[];
  readonly scans: ChunkScan[];
  readonly parsed: Array<ParsedChunk | undefined>;
  private readonly occurrences: number[];
  /** The labels each chunk mentions, read from its text when first asked for. */
  private readonly mentions: Array<string[] | undefined>;
  /** Labels defined anywhere: guessed until every chunk is parsed, then exact. */
  private defined: Set<string>;
  private stubsUsed: string[][] = [];
  private nextLines: Array<string | null> = [];
  private prescan: Prescan | null = null;
  /**
   * For an edited text, the document it was edited from and, for each chunk kept from it, the
   * chunk's index there (-1 for a chunk cut anew); dropped once the parse is complete.
   */
  private before: { doc: BlockDocument; origin: Int32Array } | null = null;
  frontier = 0;
  exact = false;
  /** The parsed chunks this document shows, so that no two places share one tree. */
  private readonly inUse = new Set<ParsedChunk>();

  /** With `previous`, the document before an edit: only the chunks the edit touched are cut and parsed again. */
  constructor(source: string, previous?: BlockDocument) {
    this.source = source;
    if (previous) {
      const cut =
        previous.source === source
          ? { chunks: previous.chunks, scans: previous.scans, from: previous.chunks.length, to: previous.chunks.length }
          : recut(previous, previous.source, source);
      this.chunks = cut.chunks;
      this.scans = cut.scans;
      const count = cut.chunks.length;
      const shift = count - previous.chunks.length;
      const origin = new Int32Array(count).fill(-1);
      for (let i = 0; i < cut.from; i += 1) origin[i] = i;
      for (let i = count - (previous.chunks.length - cut.to); i < count; i += 1) origin[i] = i - shift;
      this.before = { doc: previous, origin };
      this.mentions = new Array(count);
      for (let i = 0; i < count; i += 1) if (origin[i] >= 0) this.mentions[i] = previous.mentions[origin[i]];
      // The labels the previous text defined are the best guess until this one is parsed.
      this.defined = previous.exact ? previous.defined : this.scan.labels;
    } else {
      const cut = cutChunks(source);
      this.chunks = cut.chunks;
      this.scans = cut.scans;
      this.mentions = new Array(cut.chunks.length);
      this.defined = this.scan.labels;
    }
    this.parsed = new Array(this.chunks.length);
    const seen = new Map<string, number>();
    this.occurrences = this.chunks.map((chunk) => {
      const n = seen.get(chunk.text) ?? 0;
      seen.set(chunk.text, n + 1);
      return n;
    });
  }

  /** What the line scan saw, document-wide. */
  get scan(): Prescan {
    this.prescan ??= prescanOf(this.scans);
    return this.prescan;
  }

  get complete(): boolean {
    return this.exact;
  }

  /** The labels chunk `index` mentions. */
  private mentionsOf(index: number): string[] {
    let mentioned = this.mentions[index];
    if (mentioned === undefined) {
      mentioned = mentionedLabels(this.chunks[index].text);
      this.mentions[index] = mentioned;
    }
    return mentioned;
  }

  private stubs(index: number): string[] {
    const mentioned = this.mentionsOf(index);
    if (mentioned.length === 0 || this.chunks.length === 1) return [];
    return mentioned.filter((label) => this.defined.has(label)).sort();
  }

  private nextLine(index: number): string | null {
    const after = this.chunks[index + 1]?.text;
    if (after === undefined) return null;
    const end = after.indexOf('\n');
    return (end < 0 ? after : after.slice(0, end)).replace(/\r$/, '');
  }

  /**
   * The chunk kept from before the edit at `index`, when it is to be parsed the same way as then
   * (same stand-ins, next line and occurrence), as its index there.
   */
  private keptAs(index: number): number {
    const old = this.before?.origin[index] ?? -1;
    if (old < 0) return -1;
    const doc = this.before!.doc;
    // A kept chunk keeps its tree even where an edit changed which occurrence of its text it is:
    // the tree stands for this place alone (see `inUse`), and parsing it again would give every
    // later repeat of an edited text, and their code blocks, new nodes to render.
    if (!doc.parsed[old] || this.inUse.has(doc.parsed[old]!)) return -1;
    // The next chunk kept too has the same first line; the last chunk has none, then and now.
    const nextKept = index + 1 < this.chunks.length ? this.before!.origin[index + 1] === old + 1 : old === doc.chunks.length - 1;
    if (!nextKept && doc.nextLines[old] !== this.nextLine(index)) return -1;
    // Stand-ins follow the chunk's mentions (kept with it) and the defined labels.
    if (this.mentionsOf(index).length === 0) return old;
    const sameGuess = this.defined === doc.defined && (this.chunks.length === 1) === (doc.chunks.length === 1);
    return sameGuess || sameLabels(doc.stubsUsed[old], this.stubs(index)) ? old : -1;
  }

  private parseAt(index: number): void {
    const before = this.parsed[index];
    if (before) this.inUse.delete(before);
    const old = this.keptAs(index);
    if (old >= 0) {
      const doc = this.before!.doc;
      this.stubsUsed[index] = doc.stubsUsed[old];
      this.nextLines[index] = doc.nextLines[old];
      this.parsed[index] = doc.parsed[old];
      this.inUse.add(this.parsed[index]!);
      return;
    }
    const stubs = this.stubs(index);
    const next = this.nextLine(index);
    this.stubsUsed[index] = stubs;
    this.nextLines[index] = next;
    const chunk = this.chunks[index];
    let parsed = parseChunk(chunk.text, stubs, next, this.occurrences[index], chunk.head);
    // The cached tree of this occurrence may be the one a kept chunk of the same text holds.
    if (this.inUse.has(parsed)) parsed = copyParsed(parsed);
    this.parsed[index] = parsed;
    this.inUse.add(parsed);
  }

  private cachedAt(index: number): boolean {
    const chunk = this.chunks[index];
    return this.keptAs(index) >= 0 || isCached(chunk.text, variantKey(this.stubs(index), this.nextLine(index), this.occurrences[index], chunk.head));
  }

  /** Whether chunk `index` is parsed. */
  isParsed(index: number): boolean {
    return this.parsed[index] !== undefined;
  }

  /** How many chunks are parsed. */
  get parsedCount(): number {
    return this.count;
  }

  private count = 0;

  /**
   * Parses chunk `index`, and the chunks defining the link references it mentions: where a
   * reference points is read from its definition's tree.
   */
  private parseOne(index: number): void {
    if (this.parsed[index] === undefined) this.count += 1;
    this.parseAt(index);
    for (const label of this.mentionsOf(index)) {
      if (label[0] !== 'l') continue;
      const at = this.scan.labelChunks.get(label);
      if (at !== undefined && !this.isParsed(at)) this.build(at);
    }
  }

  /**
   * Parses chunk `index` if it is not yet, and what it needs: a run of a long table's rows is shown
   * in one table with the rows before it, so the runs back to the table's start are parsed too.
   * Returns how many chunks it parsed.
   */
  build(index: number): number {
    if (index < 0 || index >= this.chunks.length || this.isParsed(index)) return 0;
    let first = index;
    while (first > 0 && this.chunks[first].head !== undefined && !this.isParsed(first - 1)) first -= 1;
    let built = 0;
    for (let i = first; i <= index; i += 1) {
      if (this.isParsed(i)) continue;
      this.parseOne(i);
      built += 1;
    }
    this.moveFrontier();
    return built;
  }

  private moveFrontier(): void {
    while (this.frontier < this.chunks.length && this.isParsed(this.frontier)) this.frontier += 1;
    if (this.count === this.chunks.length && !this.exact) this.settle();
  }

  /**
   * Parses further chunks in order from the first one not parsed: at least `minChars` of text or
   * `minLines` lines (a screenful, for text of short lines such as a table's rows), then more while
   * `budgetMs` last, and any that are already cached. Returns true when the document is complete
   * and exact.
   */
  advance(budgetMs: number, minChars = 0, minLines = Number.POSITIVE_INFINITY): boolean {
    const start = performance.now();
    let chars = 0;
    const firstLine = this.chunks[this.frontier]?.line ?? 0;
    while (this.frontier < this.chunks.length) {
      const enough = chars >= minChars || this.chunks[this.frontier].line - firstLine >= minLines;
      if (enough && performance.now() - start >= budgetMs && !this.cachedAt(this.frontier)) break;
      const index = this.frontier;
      this.parseOne(index);
      chars += this.chunks[index].text.length;
      this.moveFrontier();
    }
    if (this.count === this.chunks.length && !this.exact) this.settle();
    return this.exact;
  }

  /** Index of the chunk holding source line `line` (1-based). */
  chunkOfLine(line: number): number {
    let low = 0;
    let high = this.chunks.length - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (this.chunks[mid].line <= line) low = mid;
      else high = mid - 1;
    }
    return low;
  }

  /**
   * Parses the chunk holding source line `line` and the one after it (whose first block is the
   * first at or after the line when the line ends its chunk). Returns true when it parsed anything.
   */
  buildLine(line: number): boolean {
    if (this.chunks.length === 0) return false;
    return this.buildAround(this.chunkOfLine(line));
  }

  /** Parses chunk `index` and the one after it (what a jump there shows); true when it parsed any. */
  buildAround(index: number): boolean {
    return this.build(index) + this.build(index + 1) > 0;
  }

  /** Whether chunk `index` and the one after it (when there is one) are parsed. */
  isBuiltAround(index: number): boolean {
    return this.isParsed(index) && (index + 1 >= this.chunks.length || this.isParsed(index + 1));
  }

  /**
   * Chunks kept from the document before an edit that were parsed there are parsed here too (they
   * keep their trees), and so are the chunks the edit cut anew where they border on those, for as
   * long as `budgetMs` lasts: what was in the page stays in it.
   */
  carryOver(budgetMs: number): void {
    const before = this.before;
    if (!before) return;
    const start = performance.now();
    const was = (i: number) => before.origin[i] >= 0 && before.doc.isParsed(before.origin[i]);
    for (let i = 0; i < this.chunks.length; i += 1) if (was(i)) this.parseOne(i);
    for (let i = 0; i < this.chunks.length; i += 1) {
      if (this.isParsed(i) || before.origin[i] >= 0) continue;
      // A run of chunks cut anew: parsed when the page showed what is on one side of it.
      let end = i;
      while (end < this.chunks.length && before.origin[end] < 0) end += 1;
      if ((i > 0 && was(i - 1)) || (end < this.chunks.length && was(end))) {
        for (let k = i; k < end && (k === i || performance.now() - start < budgetMs); k += 1) this.parseOne(k);
      }
      i = end - 1;
    }
    this.moveFrontier();
    // The document before the edit is not needed any more once this one shows: dropping its own
    // link to the one before it keeps a long series of edits from holding every earlier version.
    before.doc.before = null;
  }

  /** With every chunk parsed, the defined labels are known: re-parse chunks that guessed wrong. */
  private settle(): void {
    const defined = new Set<string>();
    for (const chunk of this.parsed) for (const label of chunk!.defined) defined.add(label);
    // A right guess (as after most edits) leaves every chunk parsed as it is.
    if (!sameSet(defined, this.defined)) {
      this.defined = defined;
      for (let i = 0; i < this.chunks.length; i += 1) {
        if (this.mentionsOf(i).length === 0) continue;
        if (!sameLabels(this.stubs(i), this.stubsUsed[i])) this.parseAt(i);
      }
    }
    this.exact = true;
    this.before = null;
  }
}

function sameSet(a: Set<string>, b: Set<string>): boolean {
  if (a.size !== b.size) return false;
  for (const label of a) if (!b.has(label)) return false;
  return true;
}

function sameLabels(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((label, k) => label === b[k]);
}

/// What the reading view shows of a (possibly partly parsed) block document: the list of top-level
/// items with their keys and source lines, and the document-wide tables (heading ids, heading
/// entries, footnotes, link reference definitions), with a gap wherever chunks are not parsed yet.
/// Heading entries and footnote numbers of the chunks not parsed come from the line scan, so that a
/// table of contents or the outline is complete from the first paint; once everything is parsed they
/// are exact.
import { slug as baseSlug } from 'github-slugger';
import type { Heading, RootContent, Table } from 'mdast';
import type { BlockDocument, LinkDefinition, ParsedChunk, ScannedHeading } from './blocks';
import { nodeText, parseWithProcessor, type FootnoteTable, type HeadingEntry, type SlugMap } from './parse';
import { splitSemanticBlocks, type SemanticHit } from './semanticBlocks';

/** Sent to the reading view's article, builds the whole document at once (see MarkdownPreview). */
export const BUILD_ALL_EVENT = 'pk-md-build-all';

export type ViewItem =
  | {
      kind: 'node';
      key: string;
      node: RootContent;
      line: number | null;
      /** A long table's further runs of rows, with their source lines, shown as one table with `node`. */
      rows?: TableRows[];
    }
  | {
      kind: 'semantic';
      key: string;
      hit: SemanticHit;
      covered: RootContent[];
      /** For a long table shown in a box of its own: its runs of rows not parsed yet. */
      pending?: PendingRows;
    };

export interface TableRows {
  table: Table;
  line: number;
}

/**
 * Chunks `from` to `to` (exclusive), a long table's further runs of rows, not parsed yet; `rows`
 * is how many lines they hold. A table that scrolls in a box of its own keeps them in its box, and
 * they are parsed as the box is scrolled near them (or when the whole table is needed).
 */
export interface PendingRows {
  from: number;
  to: number;
  rows: number;
}

export interface DocumentView {
  items: ViewItem[];
  /**
   * The items in runs whose boundaries depend on the text around them, not on their position, so
   * that an edit leaves every other run as it was and only the edited run renders again.
   */
  sections: ViewItem[][];
  slugs: SlugMap;
  headings: HeadingEntry[];
  footnotes: FootnoteTable;
  numbers: Map<string, number>;
  /** Link reference definitions by identifier, the first of each in document order. */
  definitions: Map<string, LinkDefinition>;
  /** Where the chunks not parsed yet stand, in order. */
  gaps: ViewGap[];
  /** The chunk of each heading id. */
  headingChunks: Map<string, number>;
  /**
   * The end of the document and every chunk defining a footnote are parsed, so that the notes at
   * the end are whole.
   */
  notesReady: boolean;
  /** Every heading not parsed yet has its text as the parser reads it (not its source text). */
  headingTextsDone: boolean;
}

// Keys follow node objects, which stay the same for as long as their chunk's text does.
const ids = new WeakMap<object, number>();
let nextId = 1;
function keyOf(node: object): number {
  let id = ids.get(node);
  if (id === undefined) {
    id = nextId++;
    ids.set(node, id);
  }
  return id;
}

// Heading texts for the scanned part: plain words as written, anything else through the parser.
// Plain: letters, digits and punctuation that is never inline syntax nor made typographic (quotes,
// `..` and `--` are), so the text is the parser's; checked against thousands of real headings.
const PLAIN_HEADING = /^(?!.*(?:\.\.|--))[\p{L}\p{N} ,;:?!()./+=#%@{}|-]*$/u;
const scannedText = new Map<string, string>();

/**
 * The texts of scanned headings. With `parse` false, headings that need the parser and were not
 * parsed before keep their source text for now.
 */
export function scannedHeadingTexts(headings: ReadonlyArray<Pick<ScannedHeading, 'depth' | 'raw'>>, parse = true): string[] {
  if (parse) parseHeadingTexts(headings, Number.POSITIVE_INFINITY);
  return headings.map((h) => (PLAIN_HEADING.test(h.raw) ? h.raw : (scannedText.get(`${h.depth}\u0000${h.raw}`) ?? h.raw)));
}

/** A scanned heading whose text needs the parser and was not parsed before. */
const needsParser = (h: Pick<ScannedHeading, 'depth' | 'raw'>) => !PLAIN_HEADING.test(h.raw) && !scannedText.has(`${h.depth}\u0000${h.raw}`);

// Headings that need the parser are parsed this many at a time.
const HEADING_GROUP = 32;

/**
 * Parses the texts of the scanned headings that need the parser and were not parsed before, a
 * group at a time while `budgetMs` lasts; true when none is left.
 */
function parseHeadingTexts(headings: ReadonlyArray<Pick<ScannedHeading, 'depth' | 'raw'>>, budgetMs: number): boolean {
  const start = performance.now();
  const missing = headings.filter(needsParser);
  for (let from = 0; from < missing.length; from += HEADING_GROUP) {
    if (from > 0 && performance.now() - start >= budgetMs) return false;
    const group = missing.slice(from, from + HEADING_GROUP);
    const source = group.map((h) => (h.raw.includes('\n') ? `${h.raw}\n${h.depth === 1 ? '===' : '---'}` : `${'#'.repeat(h.depth)} ${h.raw}`)).join('\n\n');
    const parsed = parseWithProcessor(source).children;
    group.forEach((h, i) => {
      const node = parsed[i];
      scannedText.set(`${h.depth}\u0000${h.raw}`, parsed.length === group.length && node?.type === 'heading' ? nodeText(node) : h.raw);
    });
    if (scannedText.size > 20_000) scannedText.clear();
  }
  return true;
}

/**
 * Heading ids as GitHub makes them (github-slugger's: the same text again gets `-1`, `-2`…), with the
 * text-to-slug step remembered, as the same headings are slugged again on every rebuild.
 */
const baseSlugs = new Map<string, string>();
export class Slugger {
  private readonly occurrences = new Map<string, number>();

  slug(value: string): string {
    let original = baseSlugs.get(value);
    if (original === undefined) {
      original = baseSlug(value);
      if (baseSlugs.size > 50_000) baseSlugs.clear();
      baseSlugs.set(value, original);
    }
    let result = original;
    while (this.occurrences.has(result)) {
      const n = this.occurrences.get(original)! + 1;
      this.occurrences.set(original, n);
      result = `${original}-${n}`;
    }
    this.occurrences.set(result, 0);
    return result;
  }
}

const SECTION_MAX = 256;
// A build of the view parses the texts of scanned headings for at most about this long.
const HEADING_PARSE_MS = 6;
// A paragraph that reads `[toc]` is a table of contents (see MarkdownRenderer).
const TOC_MARKER = /\[toc\]/i;

/**
 * About one chunk in sixty-four starts a section, chosen by a hash of its text. The page checks
 * every section's distance to the view on each frame that changes layout anywhere (typing in the
 * source beside it included), so a long document is cut into a few dozen sections, not a thousand.
 */
function sectionBoundary(text: string): boolean {
  return hashBoundary(text);
}

// Kept with the parsed chunk, which stays the same object for as long as its text is unchanged.
const boundaries = new WeakMap<ParsedChunk, boolean>();
function chunkBoundary(parsed: ParsedChunk, text: string): boolean {
  let boundary = boundaries.get(parsed);
  if (boundary === undefined) {
    boundary = sectionBoundary(text);
    boundaries.set(parsed, boundary);
  }
  return boundary;
}

function hashBoundary(text: string): boolean {
  let hash = text.length;
  const end = Math.min(text.length, 64);
  for (let i = 0; i < end; i += 1) hash = (hash * 31 + text.charCodeAt(i)) | 0;
  return (hash & 63) === 0;
}

function countLines(text: string): number {
  let n = text.length > 0 && !text.endsWith('\n') ? 1 : 0;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) n += 1;
  return n;
}

function sameEntries(a: HeadingEntry[], b: HeadingEntry[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) {
    if (a[i].depth !== b[i].depth || a[i].text !== b[i].text || a[i].id !== b[i].id) return false;
  }
  return true;
}

function sameNumbers(a: Map<string, number>, b: Map<string, number>): boolean {
  if (a.size !== b.size) return false;
  for (const [id, num] of a) if (b.get(id) !== num) return false;
  return true;
}

function sameDefinitions(a: Map<string, LinkDefinition>, b: Map<string, LinkDefinition>): boolean {
  if (a.size !== b.size) return false;
  for (const [id, def] of a) {
    const other = b.get(id);
    if (!other || other.url !== def.url || other.title !== def.title) return false;
  }
  return true;
}

// A long table with all its rows, made again only when rows arrive.
const wholeTables = new WeakMap<Table, { rows: TableRows[]; node: Table }>();

function wholeTable(first: Table, rows: TableRows[]): Table {
  const cached = wholeTables.get(first);
  if (cached && cached.rows.length === rows.length && cached.rows.every((part, i) => part.table === rows[i].table)) return cached.node;
  const node: Table = { ...first, children: [...first.children, ...rows.flatMap((part) => part.table.children)] };
  wholeTables.set(first, { rows, node });
  return node;
}

/** Chunks `from` to `to` (exclusive), not parsed yet: a placeholder before section `before`. */
export interface ViewGap {
  before: number;
  from: number;
  to: number;
}

/** Builds the view of what is parsed so far; tables equal to `previous` keep its objects. */
export function buildDocumentView(doc: BlockDocument, previous?: DocumentView): DocumentView {
  const slugger = new Slugger();
  const slugs: SlugMap = new Map();
  const headings: HeadingEntry[] = [];
  const headingChunks = new Map<string, number>();
  const definitions = new Map<string, LinkDefinition>();
  const footnotes: FootnoteTable = new Map();
  const numbers = new Map<string, number>();
  const items: ViewItem[] = [];
  const sections: ViewItem[][] = [];
  const gaps: ViewGap[] = [];
  let section: ViewItem[] = [];

  // Headings of the chunks not parsed come from the line scan.
  const scanned = doc.scan.headings.filter((h) => !doc.isParsed(h.chunk));
  // The first view of a text shows its first screen: the headings further on are listed only by
  // tables of contents and the outline, so unless the text has a table of contents their exact
  // texts wait for the next views, which parse them a part at a time (all of them at once held
  // up a frame of a long document by tens of milliseconds).
  // A table of contents shows them on screen: there they are all parsed at once.
  const toc = TOC_MARKER.test(doc.source);
  const headingTextsDone =
    previous === undefined && !toc ? !scanned.some(needsParser) : parseHeadingTexts(scanned, toc ? Number.POSITIVE_INFINITY : HEADING_PARSE_MS);
  const scannedTexts = scanned.length > 0 ? scannedHeadingTexts(scanned, false) : [];
  let nextScanned = 0;
  let nextNote = 0;
  const notes = doc.scan.footnotes;

  // The parsed chunks since the last gap: their nodes, lines and which nodes open a section.
  let nodes: RootContent[] = [];
  let lines: number[] = [];
  let opensSection: boolean[] = [];
  let tableRows = new Map<RootContent, TableRows[]>();
  // The table the last node placed belongs to, which a chunk of further rows continues.
  let openTable: Table | null = null;
  // The runs of rows not parsed yet that end the span, and the table they continue.
  let pendingRows: { table: Table; rows: PendingRows } | null = null;

  const addGap = (from: number, to: number) => {
    const last = gaps.at(-1);
    if (last && last.to === from && last.before === sections.length + (section.length > 0 ? 1 : 0)) {
      last.to = to;
      return;
    }
    if (section.length > 0) {
      sections.push(section);
      section = [];
    }
    gaps.push({ before: sections.length, from, to });
  };

  const place = (item: ViewItem, index: number) => {
    if (section.length > 0 && (opensSection[index] || section.length >= SECTION_MAX)) {
      sections.push(section);
      section = [];
    }
    section.push(item);
    items.push(item);
  };
  // Blocks are found in each span of parsed chunks with each long table whole.
  const flush = () => {
    const shown = tableRows.size === 0 ? nodes : nodes.map((node) => (node.type === 'table' && tableRows.has(node) ? wholeTable(node, tableRows.get(node)!) : node));
    let cursor = 0;
    for (const block of splitSemanticBlocks(shown)) {
      if (block.kind === 'plain') {
        for (const node of block.nodes) {
          while (shown[cursor] !== node) cursor += 1;
          const first = nodes[cursor];
          const rows = tableRows.get(first);
          const key = `n${keyOf(first)}`;
          place(rows ? { kind: 'node', key, node: first, line: lines[cursor], rows } : { kind: 'node', key, node: first, line: lines[cursor] }, cursor);
          cursor += 1;
        }
      } else {
        const covered = shown.slice(block.start, block.start + block.hit.consumed);
        const key = `s${keyOf(nodes[block.start])}`;
        // A table that scrolls in its own box keeps its rows still to come in the box.
        const boxed = pendingRows && block.hit.kind === 'richTable' && nodes[block.start] === pendingRows.table ? pendingRows.rows : undefined;
        place(boxed ? { kind: 'semantic', key, hit: block.hit, covered, pending: boxed } : { kind: 'semantic', key, hit: block.hit, covered }, block.start);
        if (boxed) pendingRows = null;
        cursor = block.start + block.hit.consumed;
      }
    }
    // Rows of a table shown otherwise wait in the page as any text not parsed.
    if (pendingRows) addGap(pendingRows.rows.from, pendingRows.rows.to);
    nodes = [];
    lines = [];
    opensSection = [];
    tableRows = new Map();
    openTable = null;
    pendingRows = null;
  };

  // What the line scan saw in chunk `i`, not parsed: its headings and footnote definitions.
  const scannedIn = (i: number) => {
    for (; nextScanned < scanned.length && scanned[nextScanned].chunk === i; nextScanned += 1) {
      const h = scanned[nextScanned];
      const id = slugger.slug(scannedTexts[nextScanned]);
      headingChunks.set(id, i);
      if (h.depth <= 3) headings.push({ depth: h.depth, text: scannedTexts[nextScanned], id });
    }
    for (; nextNote < notes.length && notes[nextNote].chunk <= i; nextNote += 1) {
      const note = notes[nextNote];
      if (note.chunk === i && !numbers.has(note.id)) numbers.set(note.id, numbers.size + 1);
    }
  };

  const count = doc.chunks.length;
  /** Lines from the start of chunk `from` to the start of chunk `to` (or the end). */
  const linesBetween = (from: number, to: number) => {
    if (to < count) return doc.chunks[to].line - doc.chunks[from].line;
    const last = doc.chunks[count - 1];
    return last.line - doc.chunks[from].line + countLines(last.text);
  };

  for (let i = 0; i < count; i += 1) {
    const parsed = doc.parsed[i];
    if (!parsed) {
      // The runs of rows not parsed yet at the end of a long table (parsed ones never follow them:
      // rows are parsed from the table's start on).
      if (openTable && doc.chunks[i].head !== undefined) {
        let end = i;
        while (end < count && doc.chunks[end].head !== undefined && !doc.isParsed(end)) end += 1;
        if (end === count || doc.chunks[end].head === undefined) {
          pendingRows = { table: openTable, rows: { from: i, to: end, rows: linesBetween(i, end) } };
          flush();
          for (; i < end; i += 1) scannedIn(i);
          i -= 1;
          continue;
        }
      }
      if (nodes.length > 0) flush();
      addGap(i, i + 1);
      scannedIn(i);
      continue;
    }
    const base = doc.chunks[i].line - 1;
    const boundary = chunkBoundary(parsed, doc.chunks[i].text);
    const topHeadings = new Set<Heading>();
    parsed.nodes.forEach((node, k) => {
      if (k === 0 && openTable && doc.chunks[i].head !== undefined && node.type === 'table') {
        const rows = tableRows.get(openTable) ?? [];
        rows.push({ table: node, line: base + parsed.lines[k] });
        tableRows.set(openTable, rows);
        return;
      }
      openTable = node.type === 'table' ? node : null;
      nodes.push(node);
      lines.push(base + parsed.lines[k]);
      opensSection.push(k === 0 && boundary);
      if (node.type === 'heading' && node.depth <= 3) topHeadings.add(node);
      if (node.type === 'footnoteDefinition' && !numbers.has(node.identifier)) {
        numbers.set(node.identifier, numbers.size + 1);
        footnotes.set(node.identifier, { num: numbers.size, children: node.children as RootContent[] });
      }
    });
    parsed.headings.forEach((heading, k) => {
      const id = slugger.slug(parsed.headingTexts[k]);
      slugs.set(heading, id);
      headingChunks.set(id, i);
      if (topHeadings.has(heading)) headings.push({ depth: heading.depth, text: parsed.headingTexts[k], id });
    });
    // A reference may point to a definition in any run, before or after it; the first one counts.
    for (const def of parsed.definitions) if (!definitions.has(def.identifier)) definitions.set(def.identifier, def);
  }
  if (nodes.length > 0) flush();
  if (section.length > 0) sections.push(section);

  return {
    items,
    sections,
    gaps,
    slugs,
    headings: previous && sameEntries(previous.headings, headings) ? previous.headings : headings,
    headingChunks,
    footnotes,
    numbers: previous && sameNumbers(previous.numbers, numbers) ? previous.numbers : numbers,
    definitions: previous && sameDefinitions(previous.definitions, definitions) ? previous.definitions : definitions,
    notesReady: count === 0 || (doc.isParsed(count - 1) && notes.every((note) => doc.isParsed(note.chunk))),
    headingTextsDone,
  };
}

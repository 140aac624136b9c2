/// The one Markdown parser configuration, its tree cache, and what the renderer derives from a tree.
import GithubSlugger, { slug as statelessSlug } from 'github-slugger';
import type { Heading, Nodes, Root, RootContent } from 'mdast';
import remarkFrontmatter from 'remark-frontmatter';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import remarkParse from 'remark-parse';
import remarkSmartypants from 'remark-smartypants';
import { unified } from 'unified';
import { parseNestedLists } from './nestedLists';

export type MdNode = Nodes;

/** The parser plugins, in order; the export processor reuses them. */
export function withMarkdownSyntax() {
  return unified()
    .use(remarkParse)
    .use(remarkGfm)
    .use(remarkFrontmatter, ['yaml'])
    .use(remarkMath)
    .use(remarkSmartypants);
}

let processor: ReturnType<typeof withMarkdownSyntax> | null = null;
const TREE_CACHE_SIZE = 8;
// Map keeps insertion order: the first key is the least recently used.
const treeCache = new Map<string, Root>();

/** Parses and transforms synchronously; the tree is shared between callers and must not be modified. */
export function parseMarkdown(source: string): Root {
  const cached = treeCache.get(source);
  if (cached) {
    treeCache.delete(source);
    treeCache.set(source, cached);
    return cached;
  }
  const tree = parseWithProcessor(source);
  treeCache.set(source, tree);
  if (treeCache.size > TREE_CACHE_SIZE) treeCache.delete(treeCache.keys().next().value as string);
  return tree;
}

/** Parses and transforms without touching the cache (the reading view caches per block). */
export function parseWithProcessor(source: string): Root {
  processor ??= withMarkdownSyntax();
  const { text, long } = setAsideLongLines(limitNesting(source));
  const parser = processor;
  const tree = processor.runSync(parseNestedLists(text, (part) => parser.parse(part) as Root)) as Root;
  if (long.size > 0) restoreLongLines(tree, long);
  return tree;
}

// The parser's inline pass is quadratic on some inputs (one line of hundreds of kilobytes with
// many emphasis markers takes minutes), so a line longer than this is shown as plain text.
const LONG_LINE = 100_000;
const LONG_TOKEN = 'pklongline';

function setAsideLongLines(source: string): { text: string; long: Map<string, string> } {
  const long = new Map<string, string>();
  if (source.length <= LONG_LINE) return { text: source, long };
  const lines = source.split('\n');
  for (let i = 0; i < lines.length; i += 1) {
    if (lines[i].length <= LONG_LINE) continue;
    const token = `${LONG_TOKEN}${i}x${long.size}`;
    long.set(token, lines[i].endsWith('\r') ? lines[i].slice(0, -1) : lines[i]);
    lines[i] = token;
  }
  return long.size > 0 ? { text: lines.join('\n'), long } : { text: source, long };
}

function restoreLongLines(node: Nodes, long: Map<string, string>): void {
  if (node.type === 'paragraph' && node.children.length === 1 && node.children[0].type === 'text') {
    const original = long.get(node.children[0].value.trim());
    if (original !== undefined) node.children[0].value = original;
    return;
  }
  if ('children' in node) for (const child of node.children) restoreLongLines(child as Nodes, long);
}

// Nesting costs the parser time quadratic in its depth (300 nested list items take seconds), and
// no reader follows a list or a quote hundreds of levels deep. Beyond these depths a document's
// lines go to the deepest level kept: what is deeper shows at that level, in order.
const MAX_QUOTE_DEPTH = 64;
const MAX_INDENT = 128;
const DEEP_QUOTE = new RegExp(`^(?:[ \\t]*>){${MAX_QUOTE_DEPTH + 1}}`, 'm');
const DEEP_ITEM = new RegExp(`^[ \\t]{${MAX_INDENT + 1},}(?:[-+*]|\\d{1,9}[.)])(?:[ \\t]|$)`, 'm');
const TOP_FENCE = /^ {0,3}(`{3,}|~{3,})/;
// The same patterns tried at one line start.
const DEEP_QUOTE_AT = new RegExp(DEEP_QUOTE.source.slice(1), 'y');
const DEEP_ITEM_AT = new RegExp(DEEP_ITEM.source.slice(1), 'my');

/**
 * Whether a line of `source` starts as `DEEP_QUOTE` or `DEEP_ITEM` does. The patterns run only at
 * line starts with white space or a quote marker: run over the whole text, they try every character
 * of it, which costs tens of milliseconds in the web view on a text of megabytes.
 */
function hasDeepLine(source: string): boolean {
  // Where `^` would also match after another line break, the whole-text patterns decide.
  if (source.includes('\r') || source.includes('\u2028') || source.includes('\u2029')) return DEEP_QUOTE.test(source) || DEEP_ITEM.test(source);
  for (let at = 0; at < source.length; ) {
    const c = source.charCodeAt(at);
    if (c === 32 || c === 9 || c === 62) {
      DEEP_QUOTE_AT.lastIndex = at;
      DEEP_ITEM_AT.lastIndex = at;
      if (DEEP_QUOTE_AT.test(source) || DEEP_ITEM_AT.test(source)) return true;
    }
    const eol = source.indexOf('\n', at);
    if (eol < 0) break;
    at = eol + 1;
  }
  return false;
}

export function limitNesting(source: string): string {
  if (!hasDeepLine(source)) return source;
  const lines = source.split('\n');
  let fence: string | null = null;
  for (let i = 0; i < lines.length; i += 1) {
    const line = lines[i];
    const opened = TOP_FENCE.exec(line);
    if (fence) {
      if (opened && opened[1][0] === fence[0] && opened[1].length >= fence.length) fence = null;
      continue;
    }
    if (opened) {
      fence = opened[1];
      continue;
    }
    lines[i] = limitLine(line);
  }
  return lines.join('\n');
}

function limitLine(line: string): string {
  let col = 0;
  let i = 0;
  let quotes = 0;
  let cut = -1;
  for (; i < line.length; i += 1) {
    const c = line[i];
    if (c === ' ') col += 1;
    else if (c === '\t') col += 4 - (col % 4);
    else if (c === '>') {
      quotes += 1;
      if (quotes > MAX_QUOTE_DEPTH) {
        cut = i;
        break;
      }
    } else break;
  }
  if (cut >= 0) {
    // Drop the quote markers past the deepest level (and the white space between them).
    let end = cut;
    while (end < line.length && (line[end] === '>' || line[end] === ' ' || line[end] === '\t')) end += 1;
    return `${line.slice(0, cut)} ${line.slice(end)}`;
  }
  if (quotes === 0 && col > MAX_INDENT) return ' '.repeat(MAX_INDENT) + line.slice(i);
  return line;
}

/** The node's string value, else its children's text concatenated; breaks and images give nothing. */
export function nodeText(node: unknown): string {
  if (!node || typeof node !== 'object') return '';
  const n = node as { value?: unknown; children?: unknown[] };
  if (typeof n.value === 'string') return n.value;
  if (Array.isArray(n.children)) {
    let out = '';
    for (const child of n.children) out += nodeText(child);
    return out;
  }
  return '';
}

export function startLine(node: { position?: { start?: { line?: number } } } | undefined): number | null {
  const line = node?.position?.start?.line;
  return typeof line === 'number' ? line : null;
}

export interface HeadingEntry {
  depth: number;
  text: string;
  id: string;
}

export type SlugMap = Map<Heading, string>;

/** Ids for every heading of the tree (quotes and lists included), from one slugger in document order. */
export function buildSlugMap(tree: Root): SlugMap {
  const slugger = new GithubSlugger();
  const map: SlugMap = new Map();
  const walk = (node: Nodes) => {
    if (node.type === 'heading') map.set(node, slugger.slug(nodeText(node)));
    if ('children' in node) for (const child of node.children) walk(child as Nodes);
  };
  walk(tree);
  return map;
}

export function headingId(node: Heading, slugs: SlugMap): string {
  return slugs.get(node) ?? statelessSlug(nodeText(node));
}

/** Top-level headings of depth 1 to 3, for the table of contents and the outline. */
export function headingEntries(tree: Root, slugs: SlugMap): HeadingEntry[] {
  const out: HeadingEntry[] = [];
  for (const node of tree.children) {
    if (node.type === 'heading' && node.depth <= 3) out.push({ depth: node.depth, text: nodeText(node), id: headingId(node, slugs) });
  }
  return out;
}

export interface Footnote {
  num: number;
  children: RootContent[];
}

export type FootnoteTable = Map<string, Footnote>;

/** Top-level footnote definitions numbered by first definition; later duplicates are ignored. */
export function buildFootnotes(tree: Root): FootnoteTable {
  const table: FootnoteTable = new Map();
  for (const node of tree.children) {
    if (node.type !== 'footnoteDefinition' || table.has(node.identifier)) continue;
    table.set(node.identifier, { num: table.size + 1, children: node.children as RootContent[] });
  }
  return table;
}

/// The one Markdown parser configuration, its tree cache, and what the renderer derives from a tree.
import GithubSlugger, { slug as statelessSlug } from 'github-slugger';
import type { Heading, Nodes, Root, RootContent } from 'mdast';
import remarkFrontmatter from 'remark-frontmatter';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import remarkParse from 'remark-parse';
import remarkSmartypants from 'remark-smartypants';
import { unified } from 'unified';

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
  processor ??= withMarkdownSyntax();
  const tree = processor.runSync(processor.parse(source)) as Root;
  treeCache.set(source, tree);
  if (treeCache.size > TREE_CACHE_SIZE) treeCache.delete(treeCache.keys().next().value as string);
  return tree;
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

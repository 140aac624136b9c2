/// Groups the top-level nodes of a tree into plain runs and semantic blocks (front matter, callouts,
/// rich tables, question-and-answer runs, comparisons, steppers).
import type { Heading, List, RootContent } from 'mdast';
import { nodeText } from './parse';

export type SemanticKind = 'frontmatter' | 'callout' | 'stepper' | 'comparison' | 'faq' | 'richTable';
export const SEMANTIC_KINDS: readonly SemanticKind[] = ['frontmatter', 'callout', 'stepper', 'comparison', 'faq', 'richTable'];

export type CalloutType = 'NOTE' | 'TIP' | 'IMPORTANT' | 'WARNING' | 'CAUTION';

export interface ComparisonSide {
  title: string;
  items: string[];
}

export type SemanticData =
  | { kind: 'frontmatter'; fields: Array<{ key: string; value: string }>; raw: string }
  | { kind: 'callout'; type: CalloutType; title: string | null; body: RootContent[] }
  | { kind: 'stepper'; title: string | null; steps: string[] }
  | { kind: 'comparison'; left: ComparisonSide; right: ComparisonSide; tone: 'neutral' | 'pro-con' }
  | { kind: 'faq'; items: Array<{ question: string; answer: RootContent[] }> }
  | {
      kind: 'richTable';
      headers: string[];
      rows: string[][];
      numericColumns: boolean[];
      align: Array<'left' | 'center' | 'right' | null>;
    };

export interface SemanticHit {
  kind: SemanticKind;
  confidence: number;
  consumed: number;
  data: SemanticData;
  forced?: boolean;
}

/** A plain run, or a semantic block with the index of its first node. */
export type PreviewBlock = { kind: 'plain'; nodes: RootContent[] } | { kind: 'semantic'; hit: SemanticHit; start: number };

type Detector = (nodes: RootContent[], i: number, forced: string | null) => SemanticHit | null;

const THRESHOLD = 0.6;
const DIRECTIVE = /<!--\s*paperlark:\s*(frontmatter|callout|stepper|comparison|faq|richtable)\b/i;

// --- frontmatter ---------------------------------------------------------------------------

const FIELD_LINE = /^([A-Za-z0-9_-]+) *: *(.*)$/;

function stripQuotes(value: string): string {
  let out = value;
  if (out.startsWith('"') || out.startsWith("'")) out = out.slice(1);
  if (out.endsWith('"') || out.endsWith("'")) out = out.slice(0, -1);
  return out;
}

const frontmatter: Detector = (nodes, i) => {
  const node = nodes[i];
  if (node.type !== 'yaml') return null;
  const fields: Array<{ key: string; value: string }> = [];
  for (const line of node.value.split(/\r?\n/)) {
    const m = FIELD_LINE.exec(line);
    if (!m || m[2].trim() === '') continue;
    fields.push({ key: m[1], value: stripQuotes(m[2]) });
  }
  if (fields.length === 0) return null;
  return { kind: 'frontmatter', confidence: 1, consumed: 1, data: { kind: 'frontmatter', fields, raw: node.value } };
};

// --- callout -------------------------------------------------------------------------------

const CALLOUT_MARKER = /^\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\](?: +(.*))?$/;

const callout: Detector = (nodes, i) => {
  const node = nodes[i];
  if (node.type !== 'blockquote' || node.children[0]?.type !== 'paragraph') return null;
  const lines = nodeText(node.children[0]).replace(/^\s+/, '').split(/\r?\n/);
  const m = CALLOUT_MARKER.exec(lines[0]);
  if (!m) return null;
  const title = (m[2] ?? '').trim() || null;
  const body = node.children.slice(1) as RootContent[];
  const rest = lines.slice(1).join('\n').trim();
  if (rest) body.unshift({ type: 'paragraph', children: [{ type: 'text', value: rest }] });
  return {
    kind: 'callout',
    confidence: 1,
    consumed: 1,
    data: { kind: 'callout', type: m[1] as CalloutType, title, body },
  };
};

// --- rich table ----------------------------------------------------------------------------

/** The number a table cell stands for once `,`, `$`, `%` and white space are removed; null when none. */
export function cellNumber(text: string): number | null {
  const cleaned = text.replace(/[,$%\s]/g, '');
  if (cleaned === '') return null;
  const value = Number(cleaned);
  return Number.isNaN(value) ? null : value;
}

// A row's texts are kept with the row, so that a long table whose rows arrive in runs does not
// read its earlier rows again, and gives the same row arrays each time.
const rowTextCache = new WeakMap<object, string[]>();
function rowTextsOf(row: { children: Array<{ children: unknown[] }> }): string[] {
  let texts = rowTextCache.get(row);
  if (!texts) {
    texts = row.children.map((cell) => nodeText(cell).trim());
    rowTextCache.set(row, texts);
  }
  return texts;
}

const richTable: Detector = (nodes, i, forced) => {
  const node = nodes[i];
  if (node.type !== 'table') return null;
  const rowTexts = node.children.map((row) => rowTextsOf(row));
  const headers = rowTexts[0] ?? [];
  const rows = rowTexts.slice(1);
  const numericColumns = headers.map(
    (_, col) => rows.length > 0 && rows.every((row) => cellNumber(row[col] ?? '') !== null),
  );
  const align = headers.map((_, col) => node.align?.[col] ?? null);
  const data: SemanticData = { kind: 'richTable', headers, rows, numericColumns, align };
  if (forced === 'richTable') return { kind: 'richTable', confidence: 1, consumed: 1, data, forced: true };
  let confidence = 0.3;
  if (rows.length >= 2) confidence = numericColumns.some(Boolean) ? 0.85 : 0.65;
  return { kind: 'richTable', confidence, consumed: 1, data };
};

// --- question and answer -------------------------------------------------------------------

const QUESTION = /^[Qq][:.)] */;

function questionOf(node: RootContent | undefined): { depth: number; question: string } | null {
  if (node?.type !== 'heading') return null;
  const text = nodeText(node).trim();
  if (!QUESTION.test(text)) return null;
  return { depth: node.depth, question: text.replace(QUESTION, '') };
}

const faq: Detector = (nodes, i, forced) => {
  const first = questionOf(nodes[i]);
  if (!first) return null;
  const depth = first.depth;
  const items: Array<{ question: string; answer: RootContent[] }> = [];
  let cursor = i;
  while (cursor < nodes.length) {
    const q = questionOf(nodes[cursor]);
    if (!q || q.depth !== depth) break;
    cursor += 1;
    const answer: RootContent[] = [];
    while (cursor < nodes.length) {
      const node = nodes[cursor];
      if (node.type === 'heading' && (node.depth < depth || (node.depth === depth && questionOf(node)))) break;
      answer.push(node);
      cursor += 1;
    }
    items.push({ question: q.question, answer });
  }
  if (items.length < 2) return null;
  const hit: SemanticHit = { kind: 'faq', confidence: 0.9, consumed: cursor - i, data: { kind: 'faq', items } };
  if (forced === 'faq') return { ...hit, confidence: 1, forced: true };
  return hit;
};

// --- comparison ----------------------------------------------------------------------------

const PRO_WORDS = /\b(?:pros?|advantages?|benefits?|upsides?|for)\b/i;
const CON_WORDS = /\b(?:cons?|disadvantages?|drawbacks?|downsides?|against|risks?)\b/i;

function listItems(list: List): string[] {
  return list.children.map((item) => nodeText(item).trim()).filter((text) => text !== '');
}

const comparison: Detector = (nodes, i, forced) => {
  const [h1, l1, h2, l2] = nodes.slice(i, i + 4);
  if (h1?.type !== 'heading' || l1?.type !== 'list' || l1.ordered) return null;
  if (h2?.type !== 'heading' || l2?.type !== 'list' || l2.ordered) return null;
  const left = { title: nodeText(h1).trim(), items: listItems(l1) };
  const right = { title: nodeText(h2).trim(), items: listItems(l2) };
  if (left.items.length === 0 || right.items.length === 0) return null;
  if (forced === 'comparison') {
    return { kind: 'comparison', confidence: 1, consumed: 4, forced: true, data: { kind: 'comparison', left, right, tone: 'neutral' } };
  }
  const tone = PRO_WORDS.test(left.title) && CON_WORDS.test(right.title) ? 'pro-con' : 'neutral';
  const sameDepth = h1.depth === h2.depth;
  const confidence = sameDepth ? (tone === 'pro-con' ? 0.85 : 0.4) : 0.25;
  return { kind: 'comparison', confidence, consumed: 4, data: { kind: 'comparison', left, right, tone } };
};

// --- stepper -------------------------------------------------------------------------------

const STEP_TITLE =
  /\b(?:steps?|how ?to|guide|recipe|instructions?|setup|set ?up|process|walkthrough|tutorial|procedure|getting started)\b/i;

export const IMPERATIVE_VERBS: readonly string[] = [
  'add', 'allow', 'apply', 'build', 'call', 'change', 'check', 'choose', 'click', 'clone', 'close', 'configure',
  'connect', 'copy', 'create', 'define', 'delete', 'deploy', 'disable', 'download', 'edit', 'enable', 'enter',
  'export', 'extract', 'fill', 'find', 'fix', 'fold', 'get', 'go', 'import', 'init', 'insert', 'install', 'launch',
  'load', 'lock', 'make', 'mark', 'merge', 'move', 'navigate', 'open', 'paste', 'pick', 'place', 'press', 'pull',
  'push', 'read', 'register', 'reload', 'remove', 'rename', 'repeat', 'replace', 'restart', 'run', 'save', 'select',
  'set', 'ship', 'start', 'stop', 'switch', 'tap', 'test', 'toggle', 'turn', 'type', 'update', 'upload', 'use',
  'verify', 'visit', 'wait', 'write',
];
const IMPERATIVE = new RegExp(`^(?:${IMPERATIVE_VERBS.join('|')})\\b`, 'i');

// Sums of tenths drift (0.2 + 0.4 = 0.6000000000000001); scores are kept to two decimals.
const round2 = (value: number) => Math.round(value * 100) / 100;

const stepper: Detector = (nodes, i, forced) => {
  let title: string | null = null;
  let list: RootContent | undefined;
  let consumed: number;
  const node = nodes[i];
  if (node.type === 'heading' && nodes[i + 1]?.type === 'list') {
    title = nodeText(node as Heading).trim();
    list = nodes[i + 1];
    consumed = 2;
  } else if (node.type === 'list') {
    list = node;
    consumed = 1;
  } else {
    return null;
  }
  if (list.type !== 'list' || !list.ordered) return null;
  const steps = listItems(list);
  if (steps.length < 2) return null;
  const data: SemanticData = { kind: 'stepper', title, steps };
  if (forced === 'stepper') return { kind: 'stepper', confidence: 1, consumed, data, forced: true };
  let score = 0.2;
  if (title && STEP_TITLE.test(title)) score += 0.45;
  else if (title) score += 0.12;
  const imperative = steps.filter((step) => IMPERATIVE.test(step)).length / steps.length;
  if (imperative >= 0.6) score += 0.4;
  else if (imperative >= 0.3) score += 0.2;
  if (steps.length >= 3) score += 0.1;
  return { kind: 'stepper', confidence: Math.min(0.95, round2(score)), consumed, data };
};

/**
 * A detector that reads only the node it starts at gives the same answer for the same node (and
 * directive); the view is built again after every edit of a long document, over every node.
 */
function perNode(type: RootContent['type'], detect: Detector): Detector {
  const memo = new WeakMap<RootContent, Map<string | null, SemanticHit | null>>();
  return (nodes, i, forced) => {
    const node = nodes[i];
    if (node.type !== type) return null;
    let answers = memo.get(node);
    if (!answers) {
      answers = new Map();
      memo.set(node, answers);
    }
    let hit = answers.get(forced);
    if (hit === undefined) {
      hit = detect(nodes, i, forced);
      answers.set(forced, hit);
    }
    return hit;
  };
}

const DETECTORS: Detector[] = [perNode('yaml', frontmatter), perNode('blockquote', callout), perNode('table', richTable), faq, comparison, stepper];

/** The kind a directive comment names, as written; null when the node is not a directive. */
export function directiveKind(node: RootContent): string | null {
  if (node.type !== 'html') return null;
  const m = DIRECTIVE.exec(node.value);
  return m ? m[1] : null;
}

export function splitSemanticBlocks(nodes: RootContent[]): PreviewBlock[] {
  const blocks: PreviewBlock[] = [];
  let run: RootContent[] = [];
  let forced: string | null = null;
  const closeRun = () => {
    if (run.length > 0) blocks.push({ kind: 'plain', nodes: run });
    run = [];
  };
  let i = 0;
  while (i < nodes.length) {
    const directive = directiveKind(nodes[i]);
    if (directive !== null) {
      forced = directive;
      i += 1;
      continue;
    }
    let best: SemanticHit | null = null;
    for (const detect of DETECTORS) {
      const hit = detect(nodes, i, forced);
      if (!hit) continue;
      if (!best || hit.confidence > best.confidence || hit.forced) best = hit;
      if (hit.forced) break;
    }
    if (best && (best.confidence >= THRESHOLD || best.forced)) {
      closeRun();
      blocks.push({ kind: 'semantic', hit: best, start: i });
      i += best.consumed;
    } else if (best) {
      run.push(...nodes.slice(i, i + best.consumed));
      i += best.consumed;
    } else {
      run.push(nodes[i]);
      i += 1;
    }
    forced = null;
  }
  closeRun();
  return blocks;
}

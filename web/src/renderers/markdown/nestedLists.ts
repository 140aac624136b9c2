/// Deeply nested lists parsed in bands. The parser's work on a line grows with the number of
/// containers open around it, so a list hundreds of levels deep (even cut at the deepest level kept,
/// see `limitNesting`) costs it hundreds of milliseconds for a few hundred lines. Where an item deep
/// in a list is followed by lines that all belong to it, those lines are parsed on their own (with
/// the item's indent removed) and their blocks put into the item, which gives the tree the whole
/// text gives; each line is then parsed inside a few levels only.
///
/// A run of lines is parsed apart only where nothing can reach across its edges: the item opening
/// it is its first line alone, a paragraph, and the run's first line starts a bullet list (which
/// ends that paragraph); the run has no blank line (which would make the lists around it loose);
/// it ends at a blank line, at the end of the text or before a bullet item further out that no
/// paragraph continues lazily (the item's own paragraph would take such a line in, and a line
/// after a blank one that still belongs to the item would stay in it: the parse of the text
/// without the run shows either); and the text defines no link reference or footnote (which
/// reach across the whole text). Anything else is parsed whole.
import type { Nodes, Parent, Root } from 'mdast';
import type { Point, Position } from 'unist';

// Only texts with an item this deep are parsed in bands: ordinary lists never get there.
const DEEP_ITEM = /^ {32,}[-+*] +\S/m;
// A run is cut off after the first item at or past this content indent; the run is parsed in bands again.
const BAND_COLUMNS = 32;
const BULLET = /^( *)([-+*])( {1,4})\S/;
// A bullet item inside the item: indented less than code would be.
const INNER_BULLET = /^ {0,3}[-+*] {1,4}\S/;
const THEMATIC = /^ *(?:(?:\*[ \t]*){3,}|(?:-[ \t]*){3,})$/;
const DEFINITION = /\]:/;

interface Band {
  /** Index of the item's line, and of the first line after the run. */
  item: number;
  end: number;
  /** The item's content indent: the columns removed from the run's lines. */
  indent: number;
}

/** Indent of a line of spaces and text; -1 when it is blank or its indent holds a tab. */
function spaces(line: string): number {
  let n = 0;
  while (n < line.length && line.charCodeAt(n) === 32) n += 1;
  if (n === line.length || line[n] === '\t' || line[n] === '\r' || line[n] === '\n') return -1;
  return n;
}

function bandsOf(lines: string[]): Band[] {
  const bands: Band[] = [];
  for (let i = 0; i + 1 < lines.length; i += 1) {
    const item = BULLET.exec(lines[i]);
    if (!item || THEMATIC.test(lines[i])) continue;
    const indent = item[1].length + 1 + item[3].length;
    if (indent < BAND_COLUMNS) continue;
    // The run opens with a bullet list inside the item.
    const first = lines[i + 1];
    if (spaces(first) < indent || !INNER_BULLET.test(first.slice(indent)) || THEMATIC.test(first)) continue;
    let end = i + 1;
    while (end < lines.length && spaces(lines[end]) >= indent && !lines[end].includes('\t')) end += 1;
    // It ends at a blank line, at the end, or before a bullet item further out. (The lines of a run
    // that is not cut off are parsed with the text around them.)
    const stop = end < lines.length ? lines[end] : '';
    if (spaces(stop) >= 0 && (spaces(stop) >= indent || !BULLET.test(stop) || THEMATIC.test(stop))) {
      i = end - 1;
      continue;
    }
    bands.push({ item: i, end, indent });
    i = end - 1;
  }
  return bands;
}

/** Moves every position in `node` with `map`, as new objects (points may be shared between nodes). */
function movePositions(node: Nodes, map: (point: Point) => Point): void {
  const pos = node.position;
  if (pos) node.position = { start: map(pos.start), end: map(pos.end) };
  if ('children' in node) for (const child of node.children) movePositions(child as Nodes, map);
}

/** The list item starting at `line` (1-based) and column, with the nodes around it, outermost first. */
function itemAt(root: Root, line: number, column: number): Parent[] | null {
  const path: Parent[] = [root];
  for (let parent: Parent = root; ; ) {
    const child = parent.children.find((node) => node.position && node.position.start.line <= line && node.position.end.line >= line);
    if (!child || !('children' in child)) return null;
    path.push(child);
    if (child.type === 'listItem' && child.position!.start.line === line && child.position!.start.column === column) return path;
    parent = child;
  }
}

/**
 * Parses `text` with `parse`, parsing the runs of lines deep in a nested list apart (see above);
 * the tree is the one `parse(text)` gives.
 */
export function parseNestedLists(text: string, parse: (text: string) => Root): Root {
  if (!DEEP_ITEM.test(text) || DEFINITION.test(text)) return parse(text);
  const lines = text.split('\n');
  const bands = bandsOf(lines);
  if (bands.length === 0) return parse(text);
  const starts = new Array<number>(lines.length + 1);
  starts[0] = 0;
  for (let i = 0; i < lines.length; i += 1) starts[i + 1] = starts[i] + lines[i].length + 1;

  // The text without the runs, and where each line of it is in the text.
  const kept: string[] = [];
  const origin: number[] = [];
  let next = 0;
  for (const band of bands) {
    for (; next <= band.item; next += 1) {
      kept.push(lines[next]);
      origin.push(next);
    }
    next = band.end;
  }
  for (; next < lines.length; next += 1) {
    kept.push(lines[next]);
    origin.push(next);
  }
  const tree = parse(kept.join('\n'));
  // The runs' items, found before any position moves.
  const found: Array<{ band: Band; path: Parent[] }> = [];
  for (const band of bands) {
    const line = origin.indexOf(band.item) + 1;
    const path = itemAt(tree, line, lines[band.item].length - lines[band.item].trimStart().length + 1);
    const item = path?.at(-1);
    const last = item?.children.at(-1);
    // The item is its first line alone, a paragraph, which the run's bullet ends.
    if (!path || !item || item.position!.end.line !== line || !last || last.type !== 'paragraph') return parse(text);
    found.push({ band, path });
  }
  const ends = tree.position?.end.line === kept.length;
  movePositions(tree, (point) => {
    const line = origin[point.line - 1];
    return { line: line + 1, column: point.column, offset: starts[line] + point.column - 1 };
  });
  // The text ends where the last run ends, when it ends with one.
  if (ends && tree.position) {
    const last = lines.length - 1;
    tree.position = { start: tree.position.start, end: { line: last + 1, column: lines[last].length + 1, offset: text.length } };
  }
  for (const { band, path } of found) {
    const run = lines.slice(band.item + 1, band.end).map((line) => line.slice(band.indent)).join('\n');
    const part = parseNestedLists(run, parse);
    movePositions(part, (point) => {
      const line = band.item + point.line;
      return { line: line + 1, column: point.column + band.indent, offset: starts[line] + band.indent + point.column - 1 };
    });
    const item = path.at(-1)!;
    const end = item.position!.end;
    const runEnd = part.children.at(-1)!.position!.end;
    // The item, and the nodes around it that ended with it, now end with the run.
    for (const node of path) {
      const pos = node.position as Position;
      if (node !== path[0] && pos.end.offset === end.offset) node.position = { start: pos.start, end: runEnd };
    }
    item.children.push(...(part.children as typeof item.children));
  }
  return tree;
}

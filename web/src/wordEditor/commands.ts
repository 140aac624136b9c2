/// Formatting and insertion commands over the editor state.
import { toggleMark } from 'prosemirror-commands';
import type { MarkType, Node as PmNode } from 'prosemirror-model';
import { TextSelection, type Command, type EditorState, type Transaction } from 'prosemirror-state';
import { listType, type Numbering } from './numbering';
import type { ParaProps } from './props';
import { schema } from './schema';
import type { WordCommand, WordFormatting } from './types';

const m = schema.marks;
const FORMAT_MARKS: MarkType[] = [m.bold, m.italic, m.underline, m.strike, m.superscript, m.subscript, m.color, m.highlight, m.font, m.size];

/** Sets a mark with attributes over the selection (or for what is typed next). */
function setMark(type: MarkType, attrs: Record<string, unknown> | null): Command {
  return (state, dispatch) => {
    const { from, to, empty } = state.selection;
    const tr = state.tr;
    if (empty) {
      if (attrs) tr.addStoredMark(type.create(attrs));
      else tr.removeStoredMark(type);
    } else {
      tr.removeMark(from, to, type);
      if (attrs) tr.addMark(from, to, type.create(attrs));
    }
    dispatch?.(tr.scrollIntoView());
    return true;
  };
}

/** Changes the properties of every paragraph the selection touches. */
export function updateParagraphs(change: (props: ParaProps, node: PmNode) => ParaProps): Command {
  return (state, dispatch) => {
    const { from, to } = state.selection;
    const tr = state.tr;
    state.doc.nodesBetween(from, to, (node, pos) => {
      if (node.type !== schema.nodes.paragraph) return true;
      const props = node.attrs.props as ParaProps;
      const next = change({ ...props }, node);
      for (const key of Object.keys(next) as (keyof ParaProps)[]) if (next[key] === undefined) delete next[key];
      if (JSON.stringify(next) !== JSON.stringify(props)) tr.setNodeMarkup(pos, undefined, { ...node.attrs, props: next });
      return false;
    });
    if (!tr.docChanged) return false;
    dispatch?.(tr);
    return true;
  };
}

function listCommand(kind: 'bullet' | 'numbered', numbering: Numbering, ensureList: (kind: 'bullet' | 'numbered') => string | null): Command {
  return (state, dispatch) => {
    const para = state.selection.$from.parent;
    const current = para.type === schema.nodes.paragraph ? listType(numbering, para.attrs.props as ParaProps) : null;
    if (current === kind) return updateParagraphs((p) => ({ ...p, numId: undefined, ilvl: undefined }))(state, dispatch);
    const numId = ensureList(kind);
    if (!numId) return false;
    return updateParagraphs((p) => ({ ...p, numId, ilvl: p.ilvl ?? 0 }))(state, dispatch);
  };
}

const INDENT_STEP = 720;

// Parts of a paragraph's properties that belong to that one paragraph: a section break ends the
// section once, and a tracked change of the properties records that paragraph's history.
const OWN_PROPERTIES = /<w:sectPr\b[^>]*\/>|<w:sectPr\b[\s\S]*?<\/w:sectPr>|<w:pPrChange\b[\s\S]*?<\/w:pPrChange>/g;

/** Enter, as in Word: the new paragraph goes on in the old one's style, list, alignment and
 *  indentation (at the end of a paragraph, in its style's next style: body text after a heading);
 *  Enter in an empty list paragraph ends the list instead. */
export function splitParagraph(nextStyle: (styleId: string) => string | undefined): Command {
  return (state, dispatch) => {
    const { $from, $to } = state.selection;
    const para = $from.parent;
    if (para.type !== schema.nodes.paragraph || !$from.sameParent($to)) return false;
    const props = para.attrs.props as ParaProps;
    if (para.content.size === 0 && props.numId !== undefined && props.numId !== '0') {
      return updateParagraphs((p) => ({ ...p, numId: undefined, ilvl: undefined }))(state, dispatch);
    }
    if (!dispatch) return true;
    const atEnd = $to.parentOffset === para.content.size;
    const next: ParaProps = { ...props };
    const following = atEnd && props.styleId ? nextStyle(props.styleId) : undefined;
    if (following && following !== props.styleId) next.styleId = following;
    const pPr = typeof para.attrs.pPr === 'string' ? (para.attrs.pPr as string).replace(OWN_PROPERTIES, '') : para.attrs.pPr;
    const marks = state.storedMarks ?? ($to.parentOffset ? $from.marks() : null);
    const tr = state.tr;
    if (!state.selection.empty) tr.deleteSelection();
    tr.split(tr.selection.from, 1, [{ type: schema.nodes.paragraph, attrs: { ...para.attrs, xid: null, pPr, sect: null, props: next } }]);
    if (marks) tr.ensureMarks(marks);
    dispatch(tr.scrollIntoView());
    return true;
  };
}

/** Tab, as in Word: at the start of a list item it moves the item a level down and Shift+Tab a
 *  level up; over several paragraphs it indents them; in a table it goes to the next cell (Shift+Tab
 *  to the one before); elsewhere it types a tab character (written as `w:tab`) instead of leaving
 *  the page. Shift+Tab outside a list is left to the browser, so
 *  the keyboard can still leave the editor. */
export function tabKey(back: boolean, env: CommandEnv): Command {
  return (state, dispatch) => {
    const { $from, $to } = state.selection;
    const para = $from.parent;
    if (para.type !== schema.nodes.paragraph) return false;
    const inList = listType(env.numbering, para.attrs.props as ParaProps) !== null;
    const several = !$from.sameParent($to);
    if (!several && !(inList && $from.parentOffset === 0) && cellTab(back)(state, dispatch)) return true;
    if (back && !inList) return false;
    if (!dispatch) return true;
    // A level that cannot change further still keeps the key in the page.
    if (back || several || (inList && $from.parentOffset === 0)) runCommand(back ? 'outdent' : 'indent', state, dispatch, env);
    else dispatch(state.tr.insertText('\t').scrollIntoView());
    return true;
  };
}

/** The cells of a table in reading order, with their positions. */
function cellsOf(table: PmNode, tablePos: number): { node: PmNode; pos: number }[] {
  const cells: { node: PmNode; pos: number }[] = [];
  table.forEach((row, rowOffset) => row.forEach((cell, cellOffset) => cells.push({ node: cell, pos: tablePos + 1 + rowOffset + 1 + cellOffset })));
  return cells;
}

/** Selects a cell's text, as Word does when Tab arrives in it. */
function selectCell(tr: Transaction, cellPos: number): Transaction {
  const cell = tr.doc.nodeAt(cellPos)!;
  const start = TextSelection.findFrom(tr.doc.resolve(cellPos + 1), 1, true);
  const end = TextSelection.findFrom(tr.doc.resolve(cellPos + cell.nodeSize - 1), -1, true);
  if (start && end) tr.setSelection(TextSelection.create(tr.doc, start.from, Math.max(start.from, end.to)));
  return tr.scrollIntoView();
}

/** A row like the last one, with each cell holding one empty paragraph in its first paragraph's
 *  properties. The row's own ids, which must stay unique, are left out. */
function rowLike(row: PmNode): PmNode {
  const cells: PmNode[] = [];
  row.forEach((cell) => {
    const first = cell.firstChild?.type === schema.nodes.paragraph ? cell.firstChild : null;
    const para = schema.nodes.paragraph.create(first ? { ...first.attrs, xid: null } : null);
    cells.push(schema.nodes.table_cell.create({ ...cell.attrs, xid: null }, para));
  });
  const head = (row.attrs.head as string).replace(/\s+w14:(paraId|textId)="[^"]*"/g, '');
  return schema.nodes.table_row.create({ ...row.attrs, xid: null, head }, cells);
}

/** Tab in a table cell goes to the next cell and Shift+Tab to the one before; Tab in the last cell
 *  adds a row like the last one. Outside a table it does nothing. */
export function cellTab(back: boolean): Command {
  return (state, dispatch) => {
    const { $from } = state.selection;
    let depth = $from.depth;
    while (depth > 0 && $from.node(depth).type !== schema.nodes.table_cell) depth--;
    if (depth === 0) return false;
    const cellPos = $from.before(depth);
    const table = $from.node(depth - 2);
    const tablePos = $from.before(depth - 2);
    const cells = cellsOf(table, tablePos);
    const index = cells.findIndex((c) => c.pos === cellPos);
    const next = index + (back ? -1 : 1);
    // Shift+Tab in the first cell keeps the key in the page, as Word does.
    if (next < 0) return true;
    if (!dispatch) return true;
    if (next < cells.length) {
      dispatch(selectCell(state.tr, cells[next].pos));
      return true;
    }
    const tr = state.tr.insert(tablePos + table.nodeSize - 1, rowLike(table.lastChild!));
    dispatch(selectCell(tr, cellsOf(tr.doc.nodeAt(tablePos)!, tablePos)[cells.length].pos));
    return true;
  };
}

/** Backspace at the very start of a list item, as in Word: the item leaves its list (its marker
 *  goes, the text stays where it is); a second Backspace joins it to the paragraph before. */
export function leaveListAtStart(numbering: () => Numbering): Command {
  return (state, dispatch) => {
    const { $from, empty } = state.selection;
    const para = $from.parent;
    if (!empty || para.type !== schema.nodes.paragraph || $from.parentOffset !== 0) return false;
    const props = para.attrs.props as ParaProps;
    if (listType(numbering(), props) === null) return false;
    const level = numbering().get(props.numId!)?.[props.ilvl ?? 0];
    const own = props.indLeft !== undefined || props.indHanging !== undefined || props.indFirstLine !== undefined;
    return updateParagraphs((p) => ({ ...p, numId: undefined, ilvl: undefined, ...(own || level?.indLeft === undefined ? {} : { indLeft: level.indLeft }) }))(state, dispatch);
  };
}

export interface CommandEnv {
  numbering: Numbering;
  /** The id of a list of that kind, made when the document has none; null when it cannot be. */
  ensureList: (kind: 'bullet' | 'numbered') => string | null;
  askLink: () => string | null;
  addLink: (href: string) => { open: string } | null;
}

export function runCommand(command: WordCommand, state: EditorState, dispatch: (tr: Transaction) => void, env: CommandEnv): boolean {
  if (typeof command === 'string') {
    switch (command) {
      case 'bold':
        return toggleMark(m.bold)(state, dispatch);
      case 'italic':
        return toggleMark(m.italic)(state, dispatch);
      case 'underline':
        return toggleMark(m.underline)(state, dispatch);
      case 'strikethrough':
        return toggleMark(m.strike)(state, dispatch);
      case 'superscript':
        return toggleMark(m.superscript)(state, dispatch);
      case 'subscript':
        return toggleMark(m.subscript)(state, dispatch);
      case 'bulletList':
        return listCommand('bullet', env.numbering, env.ensureList)(state, dispatch);
      case 'numberedList':
        return listCommand('numbered', env.numbering, env.ensureList)(state, dispatch);
      case 'indent':
        return updateParagraphs((p) => (p.numId !== undefined ? { ...p, ilvl: Math.min(8, (p.ilvl ?? 0) + 1) } : { ...p, indLeft: (p.indLeft ?? 0) + INDENT_STEP }))(state, dispatch);
      case 'outdent':
        return updateParagraphs((p) =>
          p.numId !== undefined ? { ...p, ilvl: Math.max(0, (p.ilvl ?? 0) - 1) } : { ...p, indLeft: Math.max(0, (p.indLeft ?? 0) - INDENT_STEP) || undefined },
        )(state, dispatch);
      case 'clearFormatting': {
        const { from, to, empty } = state.selection;
        const tr = state.tr;
        for (const type of FORMAT_MARKS) {
          if (empty) tr.removeStoredMark(type);
          else tr.removeMark(from, to, type);
        }
        dispatch(tr);
        return true;
      }
      case 'insertLink': {
        const { from, to, empty } = state.selection;
        const href = env.askLink();
        if (!href) return false;
        const link = env.addLink(href);
        if (!link) return false;
        const mark = m.link.create({ open: link.open, href });
        const tr = state.tr;
        if (empty) {
          const marks = state.selection.$from.marks().filter((x) => x.type !== m.link);
          tr.insert(from, schema.text(href, [...marks, mark]));
        } else tr.addMark(from, to, mark);
        dispatch(tr);
        return true;
      }
    }
    return false;
  }
  switch (command.type) {
    case 'applyStyle':
      return updateParagraphs((p) => ({ ...p, styleId: command.value || undefined }))(state, dispatch);
    case 'alignment':
      return updateParagraphs((p) => ({ ...p, align: command.value }))(state, dispatch);
    case 'fontFamily':
      return setMark(m.font, command.value ? { family: command.value } : null)(state, dispatch);
    case 'fontSize':
      return setMark(m.size, command.value > 0 ? { halfPoints: command.value } : null)(state, dispatch);
    case 'textColor':
      return setMark(m.color, /^[0-9a-fA-F]{6}$/.test(command.value.rgb) ? { rgb: command.value.rgb.toUpperCase() } : null)(state, dispatch);
    case 'highlightColor':
      return setMark(m.highlight, command.value === 'none' ? null : { color: command.value.toUpperCase() })(state, dispatch);
  }
  return false;
}

/** The selection's formatting, for the toolbar. Sizes and fonts fall back to the paragraph's style. */
export function formattingAt(
  state: EditorState,
  numbering: Numbering,
  styleRun: (styleId: string | undefined) => { fontSize?: number; fontFamily?: string },
): WordFormatting {
  const { $from, empty, from, to } = state.selection;
  const marks = (empty ? (state.storedMarks ?? $from.marks()) : null) ?? [];
  const has = (type: MarkType) => (empty ? marks.some((x) => x.type === type) : state.doc.rangeHasMark(from, to, type));
  const find = (type: MarkType) => (empty ? marks : $from.marks()).find((x) => x.type === type) ?? (empty ? undefined : (state.doc.nodeAt(from)?.marks.find((x) => x.type === type)));
  const para = $from.parent.type === schema.nodes.paragraph ? $from.parent : null;
  const props = (para?.attrs.props ?? {}) as ParaProps;
  const base = styleRun(props.styleId);
  const list = listType(numbering, props);
  return {
    alignment: props.align,
    list: list ? { type: list } : null,
    fontSize: (find(m.size)?.attrs.halfPoints as number | undefined) ?? base.fontSize,
    styleId: props.styleId,
    fontFamily: (find(m.font)?.attrs.family as string | undefined) ?? base.fontFamily,
    bold: has(m.bold),
    italic: has(m.italic),
    underline: has(m.underline),
    strike: has(m.strike),
    superscript: has(m.superscript),
    subscript: has(m.subscript),
  };
}

/** Inserts blocks after the paragraph holding the selection (splitting it when inside). */
export function insertBlocks(state: EditorState, blocks: PmNode[]): Transaction {
  const { $from } = state.selection;
  const tr = state.tr;
  let depth = $from.depth;
  while (depth > 0 && !$from.node(depth).isBlock) depth--;
  const at = depth > 0 ? $from.after(depth) : $from.pos;
  tr.insert(at, blocks);
  const after = at + blocks.reduce((n, b) => n + b.nodeSize, 0);
  if (after < tr.doc.content.size) tr.setSelection(TextSelection.near(tr.doc.resolve(Math.min(after + 1, tr.doc.content.size))));
  return tr.scrollIntoView();
}

/// `word/document.xml` to an editor document. Each paragraph, table, row and cell remembers the XML
/// it was read from (by `xid`), so that the writer copies unchanged ones exactly.
import type { Mark, Node as PmNode } from 'prosemirror-model';
import { readParaProps, readRunProps } from './props';
import { marksFor } from './runMarks';
import { schema, type SectionSize } from './schema';
import { child, descendant, elements, openTag, parseXml, raw, textOf, type XmlElement } from './xml';

export interface Relationship {
  id: string;
  type: string;
  target: string;
  external: boolean;
}

export interface ReadContext {
  rels: Map<string, Relationship>;
  /** A displayable address for a relationship's image part, or '' when it has none. */
  imageUrl: (rid: string) => string;
  /** The text of a footnote, endnote or comment by its id. */
  noteText?: (kind: 'footnote' | 'endnote' | 'comment', id: string) => string;
}

export interface ReadDocument {
  doc: PmNode;
  /** The XML of each element an `xid` names, and the node it was read as. */
  originals: Map<number, { xml: string; node: PmNode }>;
  /** document.xml up to the body's first child, and from its last section onwards. */
  head: string;
  tail: string;
  /** The page size of each section, in order (the last is the body's own). */
  finalSection: SectionSize;
}

const EMU_PER_PX = 9525;

export const DEFAULT_SECTION: SectionSize = { width: 12240, height: 15840, top: 1440, right: 1440, bottom: 1440, left: 1440 };

export function readSection(sectPr: XmlElement | undefined): SectionSize {
  const size = child(sectPr, 'w:pgSz');
  const mar = child(sectPr, 'w:pgMar');
  const n = (v: string | undefined, d: number) => (v !== undefined && Number.isFinite(Number(v)) ? Math.abs(Number(v)) : d);
  return {
    width: n(size?.attrs['w:w'], DEFAULT_SECTION.width),
    height: n(size?.attrs['w:h'], DEFAULT_SECTION.height),
    top: n(mar?.attrs['w:top'], DEFAULT_SECTION.top),
    right: n(mar?.attrs['w:right'], DEFAULT_SECTION.right),
    bottom: n(mar?.attrs['w:bottom'], DEFAULT_SECTION.bottom),
    left: n(mar?.attrs['w:left'], DEFAULT_SECTION.left),
  };
}

const INVISIBLE = new Set([
  'w:bookmarkStart', 'w:bookmarkEnd', 'w:commentRangeStart', 'w:commentRangeEnd', 'w:proofErr', 'w:permStart', 'w:permEnd',
  'w:moveFromRangeStart', 'w:moveFromRangeEnd', 'w:moveToRangeStart', 'w:moveToRangeEnd', 'w:customXmlInsRangeStart',
  'w:customXmlInsRangeEnd', 'w:customXmlDelRangeStart', 'w:customXmlDelRangeEnd', 'w:lastRenderedPageBreak', 'w:fldChar',
  'w:instrText', 'w:delInstrText', 'w:softHyphen', 'w:annotationRef',
]);

const KIND: Record<string, string> = {
  'w:ins': 'ins', 'w:del': 'del', 'w:moveFrom': 'del', 'w:moveTo': 'ins', 'w:fldSimple': 'field', 'w:sdt': 'sdt',
  'm:oMath': 'math', 'm:oMathPara': 'math', 'w:commentReference': 'comment', 'w:footnoteReference': 'ref',
  'w:endnoteReference': 'ref', 'w:drawing': 'drawing', 'w:pict': 'drawing', 'w:object': 'drawing', 'mc:AlternateContent': 'drawing',
  'w:fldChar': 'field', 'w:instrText': 'field', 'w:sym': 'symbol', 'w:noBreakHyphen': 'symbol',
};

const TITLES: Record<string, string> = {
  ins: 'Tracked insertion (kept as it is)',
  del: 'Tracked deletion (kept as it is)',
  field: 'Field',
  sdt: 'Content control (kept as it is)',
  math: 'Equation (kept as it is)',
  comment: 'Comment',
  ref: 'Note reference',
  drawing: 'Drawing (kept as it is)',
};

/** What an element the editor keeps as it is shows on the page. */
function shownText(el: XmlElement, kind: string): string {
  if (INVISIBLE.has(el.name)) return '';
  if (kind === 'del') return collect(el, ['w:delText', 'w:t']);
  if (kind === 'math') return collect(el, ['m:t']);
  if (kind === 'comment') return '\u{1F5E8}';
  if (kind === 'drawing') return collect(el, ['w:t']) || '\u25A1';
  if (el.name === 'w:noBreakHyphen') return '\u2011';
  if (el.name === 'w:sym') return '\u25CA';
  return collect(el, ['w:t']);
}

function collect(el: XmlElement, names: string[]): string {
  let out = '';
  for (const c of el.children) {
    if (c.type !== 'el') continue;
    if (names.includes(c.name)) out += textOf(c);
    else if (c.name === 'w:tab') out += '\t';
    else if (c.name === 'w:p' && out) out += '\n' + collect(c, names);
    else out += collect(c, names);
  }
  return out;
}

export function readDocumentXml(src: string, ctx: ReadContext): ReadDocument {
  const root = parseXml(src);
  const document = elements(root).find((e) => e.name === 'w:document');
  const body = document && child(document, 'w:body');
  if (!body) throw new Error('word/document.xml has no body');
  const originals = new Map<number, { xml: string; node: PmNode }>();
  let nextId = 1;
  const remember = (el: XmlElement, node: PmNode): PmNode => {
    const xid = node.attrs.xid as number;
    originals.set(xid, { xml: raw(src, el), node });
    return node;
  };
  let footnote = 0;

  const opaqueInline = (xml: string, el: XmlElement, marks: readonly Mark[]): PmNode => {
    const kind = KIND[el.name] ?? (INVISIBLE.has(el.name) ? 'marker' : 'other');
    let text = shownText(el, kind);
    let title = TITLES[kind] ?? el.name;
    const id = el.attrs['w:id'] ?? '';
    if (kind === 'ref') {
      text = String(++footnote);
      title = ctx.noteText?.(el.name === 'w:endnoteReference' ? 'endnote' : 'footnote', id) || title;
    } else if (kind === 'comment') {
      title = ctx.noteText?.('comment', id) || title;
    }
    return schema.nodes.opaque.create({ xml, text, kind, title }, null, marks);
  };

  const imageOf = (drawing: XmlElement, xml: string, marks: readonly Mark[]): PmNode | null => {
    const blip = descendant(drawing, 'a:blip');
    const rid = blip?.attrs['r:embed'];
    const extent = descendant(drawing, 'wp:extent');
    if (!rid || !extent) return null;
    const src = ctx.imageUrl(rid);
    if (!src) return null;
    const doc = descendant(drawing, 'wp:docPr');
    return schema.nodes.image.create(
      {
        xml,
        src,
        width: Math.round(Number(extent.attrs.cx) / EMU_PER_PX) || 0,
        height: Math.round(Number(extent.attrs.cy) / EMU_PER_PX) || 0,
        alt: doc?.attrs.descr ?? doc?.attrs.name ?? '',
      },
      null,
      marks,
    );
  };

  const readRun = (run: XmlElement, out: PmNode[], extra: readonly Mark[]) => {
    const rPrEl = child(run, 'w:rPr');
    const rPr = rPrEl ? raw(src, rPrEl) : '';
    const marks = marksFor(rPr, readRunProps(rPrEl), extra);
    const wrap = (inner: string) => (run.openEnd === run.end ? inner : `${openTag(src, run)}${rPr}${inner}</w:r>`);
    let text = '';
    const flush = () => {
      if (text) out.push(schema.text(text, marks));
      text = '';
    };
    for (const c of run.children) {
      if (c.type !== 'el' || c.name === 'w:rPr') continue;
      if (c.name === 'w:t') text += textOf(c);
      else if (c.name === 'w:tab' && c.openEnd === c.end) text += '\t';
      else if (c.name === 'w:br' && (!c.attrs['w:type'] || c.attrs['w:type'] === 'textWrapping') && Object.keys(c.attrs).length <= 1 && !c.attrs['w:clear']) {
        flush();
        out.push(schema.nodes.hard_break.create(null, null, marks));
      } else if (c.name === 'w:br' && c.attrs['w:type'] === 'page' && Object.keys(c.attrs).length === 1) {
        flush();
        out.push(schema.nodes.page_break.create(null, null, marks));
      } else {
        flush();
        const xml = wrap(raw(src, c));
        const image = c.name === 'w:drawing' ? imageOf(c, xml, marks) : null;
        out.push(image ?? opaqueInline(xml, c, marks));
      }
    }
    flush();
  };

  const readInline = (parent: XmlElement, out: PmNode[], extra: readonly Mark[]) => {
    for (const c of parent.children) {
      if (c.type !== 'el' || c.name === 'w:pPr') continue;
      if (c.name === 'w:r') readRun(c, out, extra);
      else if (c.name === 'w:hyperlink' && extra.every((mark) => mark.type !== schema.marks.link)) {
        const rid = c.attrs['r:id'];
        const rel = rid ? ctx.rels.get(rid) : undefined;
        const href = rel?.external ? rel.target : c.attrs['w:anchor'] ? `#${c.attrs['w:anchor']}` : '';
        const link = schema.marks.link.create({ open: openTag(src, c), href });
        const inner: PmNode[] = [];
        readInline(c, inner, [...extra, link]);
        // A link whose content is not only runs is kept whole.
        if (elements(c).every((e) => e.name === 'w:r')) out.push(...inner);
        else out.push(opaqueInline(raw(src, c), c, []));
      } else out.push(opaqueInline(raw(src, c), c, []));
    }
  };

  const readParagraph = (p: XmlElement): PmNode => {
    const pPrEl = child(p, 'w:pPr');
    const sectPr = child(pPrEl, 'w:sectPr');
    const content: PmNode[] = [];
    readInline(p, content, []);
    const node = schema.nodes.paragraph.create(
      { xid: nextId++, open: p.openEnd === p.end ? '<w:p>' : openTag(src, p), pPr: pPrEl ? raw(src, pPrEl) : null, props: readParaProps(pPrEl), sect: sectPr ? readSection(sectPr) : null },
      content,
    );
    return remember(p, node);
  };

  const opaqueBlock = (el: XmlElement): PmNode => {
    const kind = KIND[el.name] ?? (INVISIBLE.has(el.name) ? 'marker' : 'other');
    return schema.nodes.opaque_block.create({ xml: raw(src, el), text: collect(el, ['w:t', 'm:t']), kind, title: TITLES[kind] ?? el.name });
  };

  const readBlocks = (parent: XmlElement, skip: Set<string>): PmNode[] => {
    const blocks: PmNode[] = [];
    for (const c of parent.children) {
      if (c.type !== 'el' || skip.has(c.name)) continue;
      if (c.name === 'w:p') blocks.push(readParagraph(c));
      else if (c.name === 'w:tbl') blocks.push(readTable(c));
      else blocks.push(opaqueBlock(c));
    }
    return blocks;
  };

  const readTable = (tbl: XmlElement): PmNode => {
    const rows = elements(tbl, 'w:tr');
    const others = elements(tbl).filter((e) => e.name !== 'w:tr' && e.name !== 'w:tblPr' && e.name !== 'w:tblGrid');
    const firstRow = rows[0];
    const rowsOk = rows.every((r) => elements(r).every((e) => e.name === 'w:tc' || e.name === 'w:trPr' || e.name === 'w:tblPrEx'));
    // Tables with content the editor cannot place (rows inside controls, ...) are kept whole.
    if (!firstRow || others.length > 0 || !rowsOk || tbl.openEnd === tbl.end) return opaqueBlock(tbl);
    const lastRow = rows[rows.length - 1]!;
    if (src.slice(lastRow.end, tbl.end).trim() !== '</w:tbl>') return opaqueBlock(tbl);
    const widths = elements(child(tbl, 'w:tblGrid') ?? tbl, 'w:gridCol').map((g) => Math.round((Number(g.attrs['w:w']) / 1440) * 96) || 0);
    const rowNodes = rows.map((tr) => {
      const cells = elements(tr, 'w:tc');
      const firstCell = cells[0];
      const head = firstCell ? src.slice(tr.start, firstCell.start) : openTag(src, tr);
      const cellNodes = cells.map((tc) => {
        const tcPr = child(tc, 'w:tcPr');
        const span = Number(child(tcPr, 'w:gridSpan')?.attrs['w:val']) || 1;
        const firstBlock = tc.children.find((x) => x.type === 'el' && x.name !== 'w:tcPr');
        const cellHead = firstBlock ? src.slice(tc.start, firstBlock.start) : openTag(src, tc);
        let blocks = readBlocks(tc, new Set(['w:tcPr']));
        if (blocks.length === 0) blocks = [schema.nodes.paragraph.create({ xid: nextId++ })];
        return remember(tc, schema.nodes.table_cell.create({ xid: nextId++, head: cellHead, span }, blocks));
      });
      return remember(tr, schema.nodes.table_row.create({ xid: nextId++, head }, cellNodes));
    });
    return remember(tbl, schema.nodes.table.create({ xid: nextId++, head: src.slice(tbl.start, firstRow.start), widths }, rowNodes));
  };

  const bodySect = child(body, 'w:sectPr');
  const blocks = readBlocks(body, new Set(['w:sectPr']));
  if (blocks.length === 0) blocks.push(schema.nodes.paragraph.create({ xid: nextId++ }));
  // Everything after the last block (the body's section properties) is kept as written.
  const lastBlockEnd = Math.max(body.openEnd, ...elements(body).filter((e) => e.name !== 'w:sectPr').map((e) => e.end));
  const tailStart = bodySect && bodySect.start > lastBlockEnd ? bodySect.start : lastBlockEnd;
  return {
    doc: schema.nodes.doc.create(null, blocks),
    originals,
    head: src.slice(0, body.openEnd),
    tail: src.slice(tailStart),
    finalSection: readSection(bodySect),
  };
}

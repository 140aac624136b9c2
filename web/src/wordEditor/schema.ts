/// The editing schema. Blocks and runs that the editor understands become editable nodes and
/// marks; everything else becomes an atom that carries its original XML and is written back as is.
import { Schema, type DOMOutputSpec, type Mark, type Node as PmNode } from 'prosemirror-model';
import type { ParaProps } from './props';

const RUN_STYLE = /<w:rStyle\b[^>]*\bw:val="([^"]*)"/;

export interface SectionSize {
  width: number;
  height: number;
  top: number;
  right: number;
  bottom: number;
  left: number;
}

/** Twips (twentieths of a point) to CSS pixels at 96 dpi. */
export const twipsToPx = (twips: number): number => (twips / 1440) * 96;

function paraStyle(props: ParaProps): string {
  const css: string[] = [];
  if (props.align) css.push(`text-align:${props.align === 'both' ? 'justify' : props.align}`);
  const left = (props.indLeft ?? 0) - (props.indHanging ?? 0);
  if (props.indLeft !== undefined || props.indHanging !== undefined) css.push(`padding-left:${twipsToPx(Math.max(0, left)).toFixed(1)}px`);
  if (props.indRight !== undefined) css.push(`padding-right:${twipsToPx(props.indRight).toFixed(1)}px`);
  if (props.indFirstLine !== undefined) css.push(`text-indent:${twipsToPx(props.indFirstLine).toFixed(1)}px`);
  else if (props.indHanging !== undefined) css.push(`text-indent:0`);
  if (props.spaceBefore !== undefined) css.push(`margin-top:${twipsToPx(props.spaceBefore).toFixed(1)}px`);
  if (props.spaceAfter !== undefined) css.push(`margin-bottom:${twipsToPx(props.spaceAfter).toFixed(1)}px`);
  if (props.line !== undefined) {
    if (!props.lineRule || props.lineRule === 'auto') css.push(`line-height:${(props.line / 240).toFixed(3)}`);
    else css.push(`line-height:${twipsToPx(props.line).toFixed(1)}px`);
  }
  return css.join(';');
}

const opaqueDom = (node: PmNode, tagName: string): DOMOutputSpec => [
  tagName,
  { class: `pk-we-opaque pk-we-${node.attrs.kind as string}`, contenteditable: 'false', 'data-kind': node.attrs.kind as string, title: node.attrs.title as string },
  node.attrs.text as string,
];

export const schema = new Schema({
  nodes: {
    doc: { content: 'block+' },
    paragraph: {
      group: 'block',
      content: 'inline*',
      attrs: { xid: { default: null }, open: { default: '<w:p>' }, pPr: { default: null }, props: { default: {} }, sect: { default: null } },
      parseDOM: [{ tag: 'p' }],
      toDOM: (node) => {
        const props = node.attrs.props as ParaProps;
        const attrs: Record<string, string> = { class: 'pk-we-p' };
        if (props.styleId) attrs['data-style'] = props.styleId;
        const style = paraStyle(props);
        if (style) attrs.style = style;
        return ['p', attrs, 0];
      },
    },
    table: {
      group: 'block',
      content: 'table_row+',
      isolating: true,
      attrs: { xid: { default: null }, head: { default: '<w:tbl>' }, widths: { default: [] } },
      toDOM: () => ['table', { class: 'pk-we-table' }, ['tbody', 0]],
    },
    table_row: {
      content: 'table_cell+',
      attrs: { xid: { default: null }, head: { default: '<w:tr>' } },
      toDOM: () => ['tr', 0],
    },
    table_cell: {
      content: 'block+',
      isolating: true,
      attrs: { xid: { default: null }, head: { default: '<w:tc>' }, span: { default: 1 }, width: { default: null } },
      toDOM: (node) => {
        const attrs: Record<string, string> = {};
        if ((node.attrs.span as number) > 1) attrs.colspan = String(node.attrs.span);
        if (node.attrs.width) attrs.style = `width:${node.attrs.width as number}px`;
        return ['td', attrs, 0];
      },
    },
    opaque_block: {
      group: 'block',
      atom: true,
      selectable: true,
      attrs: { xml: { default: '' }, text: { default: '' }, kind: { default: 'other' }, title: { default: '' } },
      toDOM: (node) => opaqueDom(node, 'div'),
    },
    text: { group: 'inline' },
    hard_break: {
      group: 'inline',
      inline: true,
      selectable: false,
      toDOM: () => ['br'],
    },
    page_break: {
      group: 'inline',
      inline: true,
      atom: true,
      toDOM: () => ['span', { class: 'pk-we-page-break', contenteditable: 'false' }],
    },
    image: {
      group: 'inline',
      inline: true,
      atom: true,
      draggable: false,
      attrs: { xml: { default: '' }, src: { default: '' }, width: { default: 0 }, height: { default: 0 }, alt: { default: '' } },
      toDOM: (node) => [
        'img',
        { class: 'pk-we-image', src: node.attrs.src as string, alt: node.attrs.alt as string, style: `width:${node.attrs.width as number}px;height:${node.attrs.height as number}px` },
      ],
    },
    opaque: {
      group: 'inline',
      inline: true,
      atom: true,
      attrs: { xml: { default: '' }, text: { default: '' }, kind: { default: 'other' }, title: { default: '' } },
      toDOM: (node) => opaqueDom(node, 'span'),
    },
  },
  marks: {
    run: {
      attrs: { rPr: { default: '' } },
      // The run's character style, for the style sheet built from the document's styles.
      toDOM: (mark) => {
        const style = RUN_STYLE.exec(mark.attrs.rPr as string)?.[1];
        return style ? ['span', { 'data-cstyle': style }, 0] : ['span', 0];
      },
    },
    link: {
      attrs: { open: { default: '<w:hyperlink>' }, href: { default: '' } },
      inclusive: false,
      toDOM: (mark) => ['a', { class: 'pk-we-link', href: (mark.attrs.href as string) || null, title: (mark.attrs.href as string) || null }, 0],
    },
    bold: { toDOM: () => ['strong', 0] },
    italic: { toDOM: () => ['em', 0] },
    underline: { attrs: { val: { default: 'single' } }, toDOM: () => ['u', 0] },
    strike: { toDOM: () => ['s', 0] },
    superscript: { excludes: 'subscript', toDOM: () => ['sup', 0] },
    subscript: { excludes: 'superscript', toDOM: () => ['sub', 0] },
    color: { attrs: { rgb: {} }, toDOM: (mark) => ['span', { style: `color:#${mark.attrs.rgb as string}` }, 0] },
    highlight: { attrs: { color: {} }, toDOM: (mark) => ['span', { style: `background-color:#${mark.attrs.color as string}` }, 0] },
    font: { attrs: { family: {} }, toDOM: (mark) => ['span', { style: `font-family:"${(mark.attrs.family as string).replace(/"/g, '')}"` }, 0] },
    size: { attrs: { halfPoints: {} }, toDOM: (mark) => ['span', { style: `font-size:${(mark.attrs.halfPoints as number) / 2}pt` }, 0] },
  },
});

export type { Mark, PmNode };

/// The editor document back to `word/document.xml`. A block equal to the one it was read as is
/// written as its original XML; a changed one is rebuilt around its original properties.
import type { Mark, Node as PmNode } from 'prosemirror-model';
import { writeParaProps, writeRunProps } from './props';
import type { ReadDocument } from './read';
import { propsOfMarks } from './runMarks';
import { escapeText } from './xml';

type Originals = ReadDocument['originals'];

function original(node: PmNode, originals: Originals): string | null {
  const xid = node.attrs.xid as number | null;
  if (xid === null || xid === undefined) return null;
  const found = originals.get(xid);
  return found && found.node.eq(node) ? found.xml : null;
}

const runOpen = '<w:r>';

function textXml(text: string): string {
  let out = '';
  for (const [index, piece] of text.split('\t').entries()) {
    if (index > 0) out += '<w:tab/>';
    if (piece) out += `<w:t xml:space="preserve">${escapeText(piece)}</w:t>`;
  }
  return out;
}

function rPrOf(marks: readonly Mark[]): string {
  const { rPr, props } = propsOfMarks(marks);
  return writeRunProps(rPr, props);
}

function inlineXml(node: PmNode): string {
  switch (node.type.name) {
    case 'text':
      return `${runOpen}${rPrOf(node.marks)}${textXml(node.text ?? '')}</w:r>`;
    case 'hard_break':
      return `${runOpen}${rPrOf(node.marks)}<w:br/></w:r>`;
    case 'page_break':
      return `${runOpen}${rPrOf(node.marks)}<w:br w:type="page"/></w:r>`;
    default:
      return node.attrs.xml as string;
  }
}

function linkOf(node: PmNode): Mark | undefined {
  return node.marks.find((m) => m.type.name === 'link');
}

function paragraphXml(node: PmNode): string {
  // Ids that must stay unique are left out of a rebuilt paragraph (a split one would repeat them).
  let out = (node.attrs.open as string).replace(/\s+w14:(paraId|textId)="[^"]*"/g, '');
  out += writeParaProps(node.attrs.pPr as string | null, node.attrs.props);
  let link: Mark | undefined;
  node.forEach((inline) => {
    const next = linkOf(inline);
    if (link && (!next || !next.eq(link))) {
      out += '</w:hyperlink>';
      link = undefined;
    }
    if (next && !link) {
      out += next.attrs.open as string;
      link = next;
    }
    out += inlineXml(inline);
  });
  if (link) out += '</w:hyperlink>';
  return out + '</w:p>';
}

function blockXml(node: PmNode, originals: Originals): string {
  const kept = original(node, originals);
  if (kept !== null) return kept;
  switch (node.type.name) {
    case 'paragraph':
      return paragraphXml(node);
    case 'table': {
      let out = node.attrs.head as string;
      node.forEach((row) => {
        const keptRow = original(row, originals);
        if (keptRow !== null) {
          out += keptRow;
          return;
        }
        out += row.attrs.head as string;
        row.forEach((cell) => {
          const keptCell = original(cell, originals);
          if (keptCell !== null) {
            out += keptCell;
            return;
          }
          let inner = '';
          cell.forEach((block) => (inner += blockXml(block, originals)));
          // A cell must end with a paragraph.
          if (cell.lastChild?.type.name !== 'paragraph') inner += '<w:p/>';
          out += `${cell.attrs.head as string}${inner}</w:tc>`;
        });
        out += '</w:tr>';
      });
      return out + '</w:tbl>';
    }
    default:
      return node.attrs.xml as string;
  }
}

/** The document part's text for the editor document. */
export function writeDocumentXml(doc: PmNode, read: Pick<ReadDocument, 'originals' | 'head' | 'tail'>): string {
  let body = '';
  doc.forEach((block) => (body += blockXml(block, read.originals)));
  return read.head + body + read.tail;
}

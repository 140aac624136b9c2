import { EditorState, NodeSelection, TextSelection } from 'prosemirror-state';
import { describe, expect, it } from 'vitest';
import { protectKeptAtoms } from '../../../src/wordEditor/keepAtoms';
import { schema } from '../../../src/wordEditor/schema';

const atom = (kind: string, xml: string) => schema.nodes.opaque.create({ kind, xml, text: '' });
const BEGIN = '<w:r><w:fldChar w:fldCharType="begin"/></w:r>';
const END = '<w:r><w:fldChar w:fldCharType="end"/></w:r>';

function state() {
  const p = schema.nodes.paragraph.create(null, [schema.text('alpha '), atom('field', BEGIN), schema.text('beta'), atom('field', END), atom('comment', '<w:r><w:commentReference w:id="1"/></w:r>'), schema.text(' gamma')]);
  const q = schema.nodes.paragraph.create(null, schema.text('next'));
  return EditorState.create({ doc: schema.nodes.doc.create(null, [p, q]) });
}

const shown = (s: EditorState) =>
  s.doc.firstChild!.content.content.map((n) => (n.isText ? n.text : `[${n.attrs.kind as string}${(n.attrs.xml as string).includes('end') ? '-end' : ''}]`)).join('');

describe('kept atoms', () => {
  it.each<[string, (s: EditorState) => EditorState, string]>([
    ['deleting across a field keeps its parts', (s) => s.apply(protectKeptAtoms(s, s.tr.delete(3, 17))), 'al[field][field-end]mma'],
    ['typing over it keeps them too', (s) => s.apply(protectKeptAtoms(s, s.tr.setSelection(TextSelection.create(s.doc, 3, 17)).replaceSelectionWith(schema.text('XY')))), 'alXY[field][field-end]mma'],
    ['a field part selected alone can be deleted', (s) => s.apply(protectKeptAtoms(s, s.tr.setSelection(NodeSelection.create(s.doc, 7)).deleteSelection())), 'alpha beta[field-end][comment] gamma'],
    ['text between them goes as usual', (s) => s.apply(protectKeptAtoms(s, s.tr.delete(8, 10))), 'alpha [field]ta[field-end][comment] gamma'],
  ])('%s', (_name, edit, expected) => expect(shown(edit(state()))).toBe(expected));

  it('leaves a deletion across paragraphs as it is', () => {
    const s = state();
    const tr = s.tr.delete(3, s.doc.firstChild!.nodeSize + 3);
    expect(protectKeptAtoms(s, tr)).toBe(tr);
  });
});

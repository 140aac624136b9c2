/// Structure the editor keeps but does not show as content — the parts of a field, bookmark and
/// comment range marks — survives deleting and retyping the text around it: a deletion inside a
/// paragraph removes the text and leaves those atoms in place (half a field would break it).
import type { Node as PmNode } from 'prosemirror-model';
import { TextSelection, type EditorState, type Transaction } from 'prosemirror-state';
import { ReplaceStep } from 'prosemirror-transform';

const KEPT = new Set(['field', 'marker']);

export const isKeptAtom = (node: PmNode): boolean => node.type.name === 'opaque' && KEPT.has(node.attrs.kind as string);

/** Deletes the range except the kept atoms in it; returns the position where the range began. */
export function deleteKeeping(tr: Transaction, from: number, to: number): number {
  const kept: Array<[number, number]> = [];
  tr.doc.nodesBetween(from, to, (node, pos) => {
    if (isKeptAtom(node) && pos >= from && pos + node.nodeSize <= to) kept.push([pos, pos + node.nodeSize]);
    return true;
  });
  let end = to;
  for (let i = kept.length - 1; i >= 0; i--) {
    const [start, stop] = kept[i]!;
    if (stop < end) tr.delete(stop, end);
    end = start;
  }
  if (from < end) tr.delete(from, end);
  return from;
}

function removesKeptAtom(doc: PmNode, from: number, to: number): boolean {
  let found = false;
  doc.nodesBetween(from, to, (node) => {
    if (found) return false;
    if (isKeptAtom(node)) found = true;
    return !found;
  });
  return found;
}

/** A user's replacement inside one paragraph that would remove kept atoms, rewritten to keep them. */
export function protectKeptAtoms(state: EditorState, tr: Transaction): Transaction {
  if (tr.steps.length !== 1 || !(tr.steps[0] instanceof ReplaceStep) || tr.getMeta('pkKeepAtoms') === false) return tr;
  const step = tr.steps[0] as ReplaceStep & { from: number; to: number };
  const { from, to, slice } = step;
  if (from === to) return tr;
  const $from = state.doc.resolve(from);
  const $to = state.doc.resolve(to);
  if ($from.parent !== $to.parent || !$from.parent.isTextblock || slice.openStart !== 0 || slice.openEnd !== 0) return tr;
  if (!removesKeptAtom(state.doc, from, to)) return tr;
  // An atom the user selected by itself goes, as asked.
  if (to - from === 1 && state.doc.nodeAt(from) && isKeptAtom(state.doc.nodeAt(from)!)) return tr;
  const next = state.tr;
  deleteKeeping(next, from, to);
  if (slice.size > 0) next.insert(from, slice.content);
  next.setSelection(TextSelection.create(next.doc, from + slice.size));
  if (tr.storedMarks) next.setStoredMarks(tr.storedMarks);
  if (tr.scrolledIntoView) next.scrollIntoView();
  return next;
}

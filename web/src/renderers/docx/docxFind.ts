/// Find and replace in a Word document: matches per paragraph (never across one), painted with
/// editor decorations, replaced through transactions.
import { Plugin, PluginKey, type EditorState } from 'prosemirror-state';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';
import { findMatches } from '../../find/match';
import { EMPTY_RESULT, type FindOptions, type FindResult, type SearchProvider } from '../../find/types';
import { deleteKeeping } from '../../wordEditor/keepAtoms';

export interface DocRange {
  from: number;
  to: number;
}

interface FindState {
  set: DecorationSet;
}

export const findKey = new PluginKey<FindState>('pkDocxFind');

function findPlugin(): Plugin<FindState> {
  return new Plugin<FindState>({
    key: findKey,
    state: {
      init: () => ({ set: DecorationSet.empty }),
      apply(tr, value) {
        const next = tr.getMeta(findKey) as DecorationSet | undefined;
        return { set: next ?? value.set.map(tr.mapping, tr.doc) };
      },
    },
    props: { decorations: (state) => findKey.getState(state)?.set },
  });
}

/** Every match of the query, block by block; each text block's text maps character by character to positions. */
export function docMatches(state: EditorState, query: string, options: FindOptions): DocRange[] {
  const out: DocRange[] = [];
  if (!query) return out;
  state.doc.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    let text = '';
    const positions: number[] = [];
    node.forEach((child, offset) => {
      if (!child.isText) return;
      const start = pos + 1 + offset;
      for (let i = 0; i < child.text!.length; i++) positions.push(start + i);
      text += child.text;
    });
    for (const m of findMatches(text, query, options)) out.push({ from: positions[m.start]!, to: positions[m.end - 1]! + 1 });
    return false;
  });
  return out;
}

export function createDocxFind(view: EditorView, scrollTo: (pos: number) => void): SearchProvider {
  let query = '';
  let options: FindOptions = {};
  let matches: DocRange[] = [];
  let active = -1;
  const ensurePlugin = () => {
    if (findKey.getState(view.state)) return;
    view.updateState(view.state.reconfigure({ plugins: [...view.state.plugins, findPlugin()] }));
  };
  const paint = () => {
    ensurePlugin();
    const decorations = matches.map((m, i) => Decoration.inline(m.from, m.to, { class: i === active ? 'pk-docx-search-active' : 'pk-docx-search-match' }));
    view.dispatch(view.state.tr.setMeta(findKey, DecorationSet.create(view.state.doc, decorations)).setMeta('addToHistory', false));
  };
  const result = (): FindResult => ({ count: matches.length, activeIndex: active });
  const show = () => {
    paint();
    if (active >= 0) scrollTo(matches[active]!.from);
    return result();
  };
  const recompute = () => {
    matches = docMatches(view.state, query, options);
  };
  // A match may run over marks the editor keeps (a bookmark between two words): they stay.
  const replaceIn = (tr: import('prosemirror-state').Transaction, range: DocRange, text: string) => {
    const marks = tr.doc.resolve(range.from + 1).marks();
    deleteKeeping(tr, range.from, range.to);
    if (text) tr.insert(range.from, view.state.schema.text(text, marks));
    return tr;
  };
  const replaceAt = (range: DocRange, text: string) => replaceIn(view.state.tr.setMeta('pkKeepAtoms', false), range, text);
  return {
    kind: 'docx',
    canReplace: true,
    supportsMatchCase: true,
    supportsWholeWord: true,
    find(q, o) {
      query = q;
      options = o;
      recompute();
      active = matches.length ? 0 : -1;
      return show();
    },
    next() {
      if (!matches.length) return EMPTY_RESULT;
      active = (active + 1) % matches.length;
      return show();
    },
    prev() {
      if (!matches.length) return EMPTY_RESULT;
      active = (active - 1 + matches.length) % matches.length;
      return show();
    },
    seek(index) {
      if (index < 0 || index >= matches.length) return;
      active = index;
      show();
    },
    replace(text) {
      if (active < 0 || !matches[active]) return result();
      view.dispatch(replaceAt(matches[active]!, text));
      recompute();
      active = matches.length ? Math.min(active, matches.length - 1) : -1;
      return show();
    },
    replaceAll(text) {
      recompute();
      if (matches.length) {
        const tr = view.state.tr;
        for (let i = matches.length - 1; i >= 0; i--) replaceIn(tr, matches[i]!, text);
        view.dispatch(tr);
      }
      recompute();
      active = matches.length ? 0 : -1;
      return show();
    },
    close() {
      matches = [];
      active = -1;
      if (findKey.getState(view.state)) view.dispatch(view.state.tr.setMeta(findKey, DecorationSet.empty).setMeta('addToHistory', false));
    },
  };
}

/// The editor's find provider: matches of the shared find bar, marked in the text, with the active
/// one selected and centred.
import { StateEffect, StateField, type Extension } from '@codemirror/state';
import { Decoration, EditorView, type DecorationSet } from '@codemirror/view';
import { findMatches } from '../find/match';
import type { Match } from '../find/types';
import type { EditorSearchProvider, FindOptions, FindResult } from './types';

const setMarks = StateEffect.define<{ matches: Match[]; active: number }>();

const matchMark = Decoration.mark({ class: 'pk-search-match' });
const activeMark = Decoration.mark({ class: 'pk-search-match is-active' });

const marksField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(value, tr) {
    let next = value.map(tr.changes);
    for (const effect of tr.effects) {
      if (!effect.is(setMarks)) continue;
      const { matches, active } = effect.value;
      next = Decoration.set(
        matches.filter((m) => m.end > m.start).map((m, i) => (i === active ? activeMark : matchMark).range(m.start, m.end)),
        true,
      );
    }
    return next;
  },
  provide: (field) => EditorView.decorations.from(field),
});

export const searchMarks: Extension = marksField;

/** The provider of one editor; `centre` scrolls a position to the vertical middle. */
export function createSearchProvider(getView: () => EditorView | null, isReadOnly: () => boolean, centre: (pos: number) => void) {
  let query = '';
  let options: FindOptions = {};
  let matches: Match[] = [];
  let active = -1;

  const result = (): FindResult => ({ count: matches.length, activeIndex: active });

  const show = (select: boolean) => {
    const view = getView();
    if (!view) return;
    const current = matches[active];
    view.dispatch({
      effects: setMarks.of({ matches, active }),
      selection: select && current ? { anchor: current.start, head: current.end } : undefined,
    });
    if (select && current) centre(current.start);
  };

  const run = (select: boolean, near?: number): FindResult => {
    const view = getView();
    matches = view ? findMatches(view.state.doc.toString(), query, options) : [];
    if (matches.length === 0) active = -1;
    else if (near !== undefined) {
      const i = matches.findIndex((m) => m.start >= near);
      active = i < 0 ? 0 : i;
    } else active = 0;
    show(select);
    return result();
  };

  const step = (dir: 1 | -1): FindResult => {
    if (matches.length === 0) return result();
    active = (active + dir + matches.length) % matches.length;
    show(true);
    return result();
  };

  const provider: EditorSearchProvider = {
    kind: 'source',
    get canReplace() {
      return !isReadOnly();
    },
    supportsMatchCase: true,
    supportsWholeWord: true,
    find(q, opts) {
      query = q;
      options = { ...opts };
      return run(true);
    },
    next: () => step(1),
    prev: () => step(-1),
    replace(replacement) {
      const view = getView();
      const current = matches[active];
      if (!view || isReadOnly() || !current) return result();
      view.dispatch({ changes: { from: current.start, to: current.end, insert: replacement }, userEvent: 'input.replace' });
      return run(true, current.start + replacement.length);
    },
    replaceAll(replacement) {
      const view = getView();
      if (!view || isReadOnly() || !query) return result();
      const all = findMatches(view.state.doc.toString(), query, options);
      if (all.length > 0) view.dispatch({ changes: all.map((m) => ({ from: m.start, to: m.end, insert: replacement })), userEvent: 'input.replace.all' });
      return run(false);
    },
    close() {
      query = '';
      matches = [];
      active = -1;
      getView()?.dispatch({ effects: setMarks.of({ matches: [], active: -1 }) });
    },
  };

  return {
    provider,
    /** Runs a running query again (after the text was replaced from outside). */
    rerun() {
      if (query) run(false);
    },
  };
}

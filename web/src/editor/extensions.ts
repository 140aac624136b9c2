/// The editor's features, grouped in compartments so that a change of one input reconfigures only
/// its own group in the running editor.
import { autocompletion, closeBrackets, closeBracketsKeymap, completionKeymap } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentLess, indentMore, toggleComment } from '@codemirror/commands';
import { html } from '@codemirror/lang-html';
import { javascript } from '@codemirror/lang-javascript';
import { markdown, markdownLanguage } from '@codemirror/lang-markdown';
import { bracketMatching, foldGutter, foldKeymap, indentOnInput, indentUnit, LanguageDescription, syntaxHighlighting } from '@codemirror/language';
import { linter, lintKeymap } from '@codemirror/lint';
import { highlightSelectionMatches } from '@codemirror/search';
import { Compartment, EditorState, Prec, StateEffect, StateField, type Extension } from '@codemirror/state';
import {
  crosshairCursor,
  Decoration,
  drawSelection,
  dropCursor,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
  MatchDecorator,
  rectangularSelection,
  ViewPlugin,
  type DecorationSet,
  type KeyBinding,
  type ViewUpdate,
} from '@codemirror/view';
import { sourceDiagnostics } from './ops';
import { editorTheme, highlightStyle } from './theme';
import type { EditorLanguage } from './types';

export interface EditorInputs {
  language: EditorLanguage;
  readOnly: boolean;
  spellcheck: boolean;
  wrap: boolean;
  invisibles: boolean;
  markdownToolbar: boolean;
  focusMode: boolean;
  ariaLabel: string;
}

/** The groups that are reconfigured in place. */
export const groups = {
  language: new Compartment(),
  source: new Compartment(),
  access: new Compartment(),
  wrap: new Compartment(),
  invisibles: new Compartment(),
  bindings: new Compartment(),
  focus: new Compartment(),
};

export type GroupName = keyof typeof groups;

/** Actions the key bindings call; the component supplies them. */
export interface EditorActions {
  save(view: EditorView): void;
  format(view: EditorView): void;
  wrap(view: EditorView, open: string, close: string): void;
  link(view: EditorView, prefix: '[' | '!['): void;
}

// ---- Escape, then Tab ------------------------------------------------------------------------

/** Set when Escape is pressed, cleared by the next Tab: that Tab leaves the editor instead of indenting. */
const escapeArmed = StateEffect.define<boolean>();
const escapeField = StateField.define<boolean>({
  create: () => false,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(escapeArmed)) return effect.value;
    return value;
  },
});

export function escapeIsArmed(state: EditorState): boolean {
  return state.field(escapeField, false) ?? false;
}

/**
 * The Tab that leaves may be taken by the library itself (it also lets Tab out right after Escape),
 * so the memory also clears when focus leaves the editor.
 */
const escapeClearsOnBlur = EditorView.domEventHandlers({
  blur: (_event, view) => {
    if (escapeIsArmed(view.state)) view.dispatch({ effects: escapeArmed.of(false) });
  },
});

function coreBindings(actions: EditorActions): KeyBinding[] {
  return [
    { key: 'Mod-s', preventDefault: true, run: (view) => (actions.save(view), true) },
    { key: 'Shift-Alt-f', preventDefault: true, run: (view) => (actions.format(view), true) },
    { key: 'Mod-/', run: toggleComment },
    {
      key: 'Escape',
      run: (view) => {
        view.dispatch({ effects: escapeArmed.of(true) });
        return false;
      },
    },
    {
      key: 'Tab',
      run: (view) => {
        if (escapeIsArmed(view.state)) {
          view.dispatch({ effects: escapeArmed.of(false) });
          return false;
        }
        return indentMore(view);
      },
    },
    { key: 'Shift-Tab', run: indentLess },
  ];
}

function markdownBindings(actions: EditorActions): KeyBinding[] {
  return [
    { key: 'Mod-b', preventDefault: true, run: (view) => (actions.wrap(view, '**', '**'), true) },
    { key: 'Mod-i', preventDefault: true, run: (view) => (actions.wrap(view, '*', '*'), true) },
    { key: 'Mod-k', preventDefault: true, run: (view) => (actions.link(view, '['), true) },
  ];
}

function bindingsFor(inputs: EditorInputs, actions: EditorActions): Extension {
  return Prec.high(keymap.of([...coreBindings(actions), ...(inputs.markdownToolbar ? markdownBindings(actions) : [])]));
}

// ---- Language ---------------------------------------------------------------------------------

const CODE_LANGUAGES = [
  LanguageDescription.of({ name: 'javascript', alias: ['js', 'jsx', 'mjs', 'cjs'], support: javascript({ jsx: true }) }),
  LanguageDescription.of({ name: 'typescript', alias: ['ts', 'tsx'], support: javascript({ jsx: true, typescript: true }) }),
];

function languageFor(language: EditorLanguage): Extension {
  if (language === 'markdown') return markdown({ base: markdownLanguage, codeLanguages: CODE_LANGUAGES });
  if (language === 'html') return html({ autoCloseTags: true, selfClosingTags: true });
  return [];
}

/** Gutters and linting: Markdown and HTML sources only. */
function sourceFeatures(language: EditorLanguage): Extension {
  if (language === 'plain') return autocompletion({ activateOnTyping: false, icons: false });
  return [
    lineNumbers(),
    foldGutter(),
    highlightActiveLineGutter(),
    linter((view) => sourceDiagnostics(language, view.state.doc.toString()), { delay: 350 }),
    autocompletion({ activateOnTyping: true, icons: false }),
  ];
}

function accessFor(inputs: EditorInputs): Extension {
  return [
    EditorState.readOnly.of(inputs.readOnly),
    EditorView.editable.of(!inputs.readOnly),
    EditorView.contentAttributes.of({ spellcheck: String(inputs.spellcheck && !inputs.readOnly), 'aria-label': inputs.ariaLabel }),
  ];
}

// ---- Invisible characters ---------------------------------------------------------------------

const invisibleMarks = new MatchDecorator({
  regexp: /[ \t]/g,
  decoration: (match) => Decoration.mark({ class: match[0] === '\t' ? 'pk-invisible pk-invisible-tab' : 'pk-invisible pk-invisible-space' }),
});

const invisiblesPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = invisibleMarks.createDeco(view);
    }
    update(update: ViewUpdate) {
      this.decorations = invisibleMarks.updateDeco(update, this.decorations);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

// ---- Focus mode -------------------------------------------------------------------------------

const dimLine = Decoration.line({ class: 'pk-dim-line' });

/** Dims every visible line but the one holding the caret. */
const focusPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = this.build(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.selectionSet || update.viewportChanged) this.decorations = this.build(update.view);
    }
    build(view: EditorView): DecorationSet {
      const active = view.state.doc.lineAt(view.state.selection.main.head).number;
      const ranges = [];
      for (const { from, to } of view.visibleRanges) {
        for (let pos = from; pos <= to; ) {
          const line = view.state.doc.lineAt(pos);
          if (line.number !== active) ranges.push(dimLine.range(line.from));
          pos = line.to + 1;
        }
      }
      return Decoration.set(ranges, true);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

// ---- Assembly ---------------------------------------------------------------------------------

/** What each group holds for the given inputs. */
export function groupContent(name: GroupName, inputs: EditorInputs, actions: EditorActions): Extension {
  switch (name) {
    case 'language':
      return languageFor(inputs.language);
    case 'source':
      return sourceFeatures(inputs.language);
    case 'access':
      return accessFor(inputs);
    case 'wrap':
      return inputs.wrap ? EditorView.lineWrapping : [];
    case 'invisibles':
      return inputs.invisibles ? invisiblesPlugin : [];
    case 'bindings':
      return bindingsFor(inputs, actions);
    case 'focus':
      return inputs.focusMode ? focusPlugin : [];
  }
}

/** Which groups differ between two sets of inputs. */
export function changedGroups(before: EditorInputs, after: EditorInputs): GroupName[] {
  const out: GroupName[] = [];
  if (before.language !== after.language) out.push('language', 'source');
  if (before.readOnly !== after.readOnly || before.spellcheck !== after.spellcheck || before.ariaLabel !== after.ariaLabel) out.push('access');
  if (before.wrap !== after.wrap) out.push('wrap');
  if (before.invisibles !== after.invisibles) out.push('invisibles');
  if (before.markdownToolbar !== after.markdownToolbar) out.push('bindings');
  if (before.focusMode !== after.focusMode) out.push('focus');
  return out;
}

/** Every feature of a new editor; `extra` holds the component's own listeners and fields. */
export function buildExtensions(inputs: EditorInputs, actions: EditorActions, extra: Extension[]): Extension[] {
  const grouped = (Object.keys(groups) as GroupName[]).map((name) => groups[name].of(groupContent(name, inputs, actions)));
  return [
    escapeField,
    escapeClearsOnBlur,
    ...grouped,
    history(),
    drawSelection(),
    dropCursor(),
    rectangularSelection(),
    crosshairCursor(),
    highlightActiveLine(),
    indentOnInput(),
    bracketMatching(),
    closeBrackets(),
    highlightSelectionMatches({ minSelectionLength: 1, maxMatches: 100 }),
    syntaxHighlighting(highlightStyle),
    editorTheme,
    indentUnit.of('  '),
    EditorState.tabSize.of(2),
    ...extra,
    keymap.of([...closeBracketsKeymap, ...defaultKeymap, ...historyKeymap, ...completionKeymap, ...lintKeymap, ...foldKeymap]),
  ];
}

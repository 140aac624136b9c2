/// The text and source editor. The editor is created once per mount; a change of language, read-only
/// state, spell checking, wrapping, invisible characters, bindings or focus mode reconfigures only
/// its own group. The text belongs to the owner: every user change is reported, and a different
/// text from outside replaces the content without being reported back.
import { undo, redo } from '@codemirror/commands';
import { foldAll, foldedRanges, unfoldAll } from '@codemirror/language';
import { Annotation, Compartment, EditorSelection, EditorState, type Extension } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { useCallback, useEffect, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { onPageEvent } from '../model/pageEvents';
import { useSettings } from '../model/settings/SettingsProvider';
import { buildExtensions, changedGroups, groupContent, groups, type EditorActions, type EditorInputs } from './extensions';
import {
  applyHeadingLevel,
  applyInlineWrap,
  applyInsertBlock,
  applyLinePrefix,
  buildImageEmbed,
  buildMarkdownLink,
  centredScrollTop,
  formatSource,
  needsRecentre,
  parseGoToLine,
  type TextEdit,
} from './ops';
import { createSearchProvider, searchMarks } from './search';
import { GoToLineForm, LinkDialog, MarkdownToolbar, SourceToolbar, type MarkdownAction } from './Toolbars';
import type { EditorDensity, EditorLanguage, EditorViewState, TextEditorHandle, TextEditorProps } from './types';
import './editor.css';

/** Marks a transaction that puts the owner's text in place (not reported as a user change). */
const external = Annotation.define<boolean>();

/** Above this length the full text is handed to `onChange` at most once per pause in typing. */
const LARGE_TEXT = 1 << 19;
const LARGE_TEXT_DELAY_MS = 120;

/**
 * A text that grows by more than this from outside (the rest of a large file after its first
 * lines) is appended in slices, each in a task of its own, so the page keeps drawing frames.
 */
const FILL_ABOVE = 1 << 18;
const FILL_SLICE = 1 << 19;

/** Where a slice of `text` from `at` ends: after a line break near `at + size`, never between
 *  the halves of a character or between CR and LF. */
export function sliceEnd(text: string, at: number, size: number): number {
  if (text.length - at <= size) return text.length;
  const newline = text.lastIndexOf('\n', at + size - 1);
  if (newline >= at) return newline + 1;
  let end = at + size;
  const code = text.charCodeAt(end - 1);
  if (code >= 0xd800 && code <= 0xdbff) end -= 1;
  if (text.charCodeAt(end - 1) === 13 && text.charCodeAt(end) === 10) end -= 1;
  return end > at ? end : at + size;
}

/**
 * Plain text keeps its own line breaks: the first one in the text (CR LF, LF or CR) is the only
 * sequence that splits lines and joins them again, so any other stays a character of its line
 * and the text comes back byte for byte; typed, pasted and dropped line breaks take it too. (By
 * default the editor splits on all three and joins with LF, which rewrote every CR LF file that
 * was edited.)
 */
const lineEnds = new Compartment();

export function lineEndsFor(language: EditorLanguage, text: string): Extension {
  if (language !== 'plain') return [];
  const separator = /\r\n?|\n/.exec(text)?.[0] ?? '\n';
  return [EditorState.lineSeparator.of(separator), EditorView.clipboardInputFilter.of((input, state) => input.replace(/\r\n?|\n/g, state.lineBreak))];
}

/** How many reported texts are remembered as possible echoes. */
const ECHOES_KEPT = 8;

/** Where the top line is read: this far below the viewport's top edge. */
const TOP_LINE_PROBE_PX = 12;

export function densityOf(language: EditorLanguage, mono: boolean): EditorDensity {
  if (language !== 'plain') return 'source';
  return mono ? 'plain' : 'reading';
}

function clampSelection(state: EditorViewState | null | undefined, length: number): EditorSelection | undefined {
  if (!state) return undefined;
  const clamp = (n: unknown) => (typeof n === 'number' && Number.isFinite(n) ? Math.min(Math.max(0, Math.floor(n)), length) : 0);
  return EditorSelection.single(clamp(state.anchor), clamp(state.head));
}

/** Runs the centring passes of a position: scroll, measure, correct, at most five times. */
export function centrePosition(view: EditorView, pos: number, attempt = 0): void {
  view.requestMeasure({
    key: `pk-centre-${attempt}`,
    read(v) {
      const scroller = v.scrollDOM;
      const at = Math.min(Math.max(0, pos), v.state.doc.length);
      const block = v.lineBlockAt(at);
      const docTop = v.documentTop - scroller.getBoundingClientRect().top + scroller.scrollTop;
      const target = centredScrollTop(docTop + block.top, block.height, scroller.clientHeight, scroller.scrollHeight);
      return { target, current: scroller.scrollTop };
    },
    write({ target, current }, v) {
      if (!needsRecentre(current, target, attempt)) return;
      v.scrollDOM.scrollTop = target;
      centrePosition(v, pos, attempt + 1);
    },
  });
}

function topLineOf(view: EditorView): number {
  const scroller = view.scrollDOM;
  const height = scroller.getBoundingClientRect().top + TOP_LINE_PROBE_PX - view.documentTop;
  const block = view.lineBlockAtHeight(Math.max(0, height));
  return view.state.doc.lineAt(block.from).number;
}

function isShown(view: EditorView): boolean {
  return view.dom.isConnected && view.dom.getClientRects().length > 0 && !view.dom.closest('[inert], [hidden]');
}

export default function TextEditor(props: TextEditorProps) {
  const {
    text,
    mono = false,
    markdownToolbar = false,
    language = markdownToolbar ? 'markdown' : 'plain',
    findBar,
    sourceToolbarActions,
    sourceFocusMode = false,
    sourceTypewriterMode = false,
    className,
    ariaLabel = 'Source editor',
    ref,
  } = props;
  const { settings } = useSettings();
  const hostRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const [view, setView] = useState<EditorView | null>(null);
  const [invisibles, setInvisibles] = useState(false);
  const [folded, setFolded] = useState(false);
  const [goLineOpen, setGoLineOpen] = useState(false);
  /** True while a text from outside is still being appended: no editing until it is all in. */
  const [filling, setFilling] = useState(false);
  const fillTimer = useRef<number | null>(null);
  const readOnly = props.readOnly === true || filling;
  const [link, setLink] = useState<{ prefix: '[' | '!['; text: string; from: number; to: number } | null>(null);

  // The latest props, read by callbacks that the editor keeps from its creation.
  const latest = useRef(props);
  latest.current = props;
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const languageRef = useRef(language);
  languageRef.current = language;
  const readOnlyRef = useRef(readOnly);
  readOnlyRef.current = readOnly;
  const typewriterRef = useRef(sourceTypewriterMode);
  typewriterRef.current = sourceTypewriterMode;
  /** The text last reported to or received from the owner. */
  const known = useRef(text);
  /**
   * Texts reported to the owner since it last handed back the latest one: a render that started
   * before the latest report carries an older one, an echo of the editor's own typing, not a new
   * text to put in place (which would drop the keys typed since).
   */
  const reported = useRef<string[]>([]);
  const pendingEmit = useRef<number | null>(null);

  const inputs: EditorInputs = {
    language,
    readOnly,
    spellcheck: settings.spellcheck,
    wrap: language !== 'plain' || settings.wordWrap,
    invisibles,
    markdownToolbar,
    focusMode: sourceFocusMode,
    ariaLabel,
  };
  const inputsRef = useRef(inputs);

  const flushChange = useCallback(() => {
    if (pendingEmit.current !== null) {
      window.clearTimeout(pendingEmit.current);
      pendingEmit.current = null;
    }
    const v = viewRef.current;
    if (!v) return;
    const next = v.state.sliceDoc();
    if (next === known.current) return;
    known.current = next;
    reported.current.push(next);
    if (reported.current.length > ECHOES_KEPT) reported.current.shift();
    latest.current.onChange?.(next);
  }, []);

  /** Replaces the whole text as one undoable user change and sets the selection. */
  const applyEdit = useCallback((v: EditorView, edit: TextEdit | null, userEvent = 'input') => {
    if (!edit || readOnlyRef.current) return;
    const old = v.state.doc.toString();
    if (edit.text === old) {
      v.dispatch({ selection: { anchor: edit.anchor, head: edit.head } });
      return;
    }
    // The smallest changed span, so that marks and folds elsewhere stay put.
    let start = 0;
    const max = Math.min(old.length, edit.text.length);
    while (start < max && old.charCodeAt(start) === edit.text.charCodeAt(start)) start += 1;
    let endOld = old.length;
    let endNew = edit.text.length;
    while (endOld > start && endNew > start && old.charCodeAt(endOld - 1) === edit.text.charCodeAt(endNew - 1)) {
      endOld -= 1;
      endNew -= 1;
    }
    v.dispatch({
      changes: { from: start, to: endOld, insert: edit.text.slice(start, endNew) },
      selection: { anchor: edit.anchor, head: edit.head },
      userEvent,
      scrollIntoView: true,
    });
  }, []);

  const runFormat = useCallback(
    (v: EditorView) => {
      if (readOnlyRef.current) return;
      const old = v.state.sliceDoc();
      const next = formatSource(languageRef.current, old);
      if (next === old) return;
      const caret = Math.min(v.state.selection.main.head, next.length);
      v.dispatch({ effects: lineEnds.reconfigure(lineEndsFor(languageRef.current, next)) });
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: next }, selection: { anchor: caret }, userEvent: 'input.format' });
    },
    [],
  );

  const selectionOf = (v: EditorView) => ({ from: v.state.selection.main.from, to: v.state.selection.main.to });

  const actions = useMemo<EditorActions>(
    () => ({
      save(v) {
        if (settingsRef.current.formatOnSave && languageRef.current !== 'plain') runFormat(v);
        flushChange();
        latest.current.onSave?.();
      },
      format: (v) => runFormat(v),
      wrap(v, open, close) {
        applyEdit(v, applyInlineWrap(v.state.doc.toString(), selectionOf(v), open, close));
      },
      link(v, prefix) {
        if (readOnlyRef.current) return;
        const { from, to } = selectionOf(v);
        setLink({ prefix, text: v.state.sliceDoc(from, to), from, to });
      },
    }),
    [applyEdit, flushChange, runFormat],
  );

  const search = useMemo(
    () =>
      createSearchProvider(
        () => viewRef.current,
        () => readOnlyRef.current,
        (pos) => {
          const v = viewRef.current;
          if (v) centrePosition(v, pos);
        },
      ),
    [],
  );

  const handle = useMemo<TextEditorHandle>(
    () => ({
      topLine: () => (viewRef.current ? topLineOf(viewRef.current) : 1),
      scrollLineTo(line, offsetPx = 0) {
        const v = viewRef.current;
        if (!v) return;
        const doc = v.state.doc;
        const target = doc.line(Math.min(Math.max(1, Math.floor(line)), doc.lines));
        if (offsetPx >= 0) {
          v.dispatch({ effects: EditorView.scrollIntoView(target.from, { y: 'start', yMargin: offsetPx }) });
        } else {
          const scroller = v.scrollDOM;
          const docTop = v.documentTop - scroller.getBoundingClientRect().top + scroller.scrollTop;
          scroller.scrollTop = docTop + v.lineBlockAt(target.from).top - offsetPx;
        }
      },
      goToLine(line, options = {}) {
        const v = viewRef.current;
        if (!v) return;
        const doc = v.state.doc;
        const target = doc.line(Math.min(Math.max(1, Math.floor(line)), doc.lines));
        v.dispatch({ selection: { anchor: target.from } });
        if (options.center !== false) centrePosition(v, target.from);
        if (options.focus !== false) v.focus();
      },
      hasFocus: () => viewRef.current?.hasFocus ?? false,
      focus: () => viewRef.current?.focus(),
      getText: () => (fillTimer.current === null ? viewRef.current?.state.sliceDoc() : undefined) ?? known.current,
      scrollElement: () => viewRef.current?.scrollDOM ?? hostRef.current!,
      caretLine: () => (viewRef.current ? viewRef.current.state.doc.lineAt(viewRef.current.state.selection.main.head).number : 1),
      format: () => viewRef.current && runFormat(viewRef.current),
      undo: () => void (viewRef.current && undo(viewRef.current)),
      redo: () => void (viewRef.current && redo(viewRef.current)),
      select(from, to) {
        const v = viewRef.current;
        if (!v) return;
        const length = v.state.doc.length;
        const anchor = Math.max(0, Math.min(from, length));
        const head = Math.max(anchor, Math.min(to, length));
        v.dispatch({ selection: { anchor, head }, effects: EditorView.scrollIntoView(anchor, { y: 'center' }) });
        v.focus();
      },
      viewState: () => {
        const v = viewRef.current;
        if (!v) return { anchor: 0, head: 0, scrollTop: 0, scrollLeft: 0 };
        return { anchor: v.state.selection.main.anchor, head: v.state.selection.main.head, scrollTop: v.scrollDOM.scrollTop, scrollLeft: v.scrollDOM.scrollLeft };
      },
    }),
    [runFormat],
  );

  useImperativeHandle(ref, () => handle, [handle]);

  // Creation and destruction: once per mount.
  useLayoutEffect(() => {
    const host = hostRef.current!;
    const own: Extension[] = [
      searchMarks,
      EditorView.updateListener.of((update) => {
        if (update.docChanged && !update.transactions.some((tr) => tr.annotation(external))) {
          if (update.state.doc.length > LARGE_TEXT) {
            if (pendingEmit.current !== null) window.clearTimeout(pendingEmit.current);
            pendingEmit.current = window.setTimeout(flushChange, LARGE_TEXT_DELAY_MS);
          } else flushChange();
        }
        if (update.selectionSet && typewriterRef.current) {
          update.view.dispatch({ effects: EditorView.scrollIntoView(update.state.selection.main.head, { y: 'center' }) });
        }
      }),
      EditorView.domEventHandlers({
        scroll: (_event, v) => {
          latest.current.onSourceScrollLine?.(topLineOf(v));
        },
        blur: () => {
          if (pendingEmit.current !== null) flushChange();
        },
        paste: (event, v) => {
          if (languageRef.current === 'plain' || readOnlyRef.current) return false;
          const file = Array.from(event.clipboardData?.files ?? []).find((f) => f.type.startsWith('image/'));
          if (!file) return false;
          event.preventDefault();
          const { from, to } = v.state.selection.main;
          const reader = new FileReader();
          reader.onload = () => {
            const url = typeof reader.result === 'string' ? reader.result : '';
            if (!url || viewRef.current !== v) return;
            const embed = buildImageEmbed(languageRef.current, url);
            v.dispatch({ changes: { from, to, insert: embed }, selection: { anchor: from + embed.length }, userEvent: 'input.paste' });
          };
          reader.readAsDataURL(file);
          return true;
        },
      }),
    ];
    const initial = latest.current;
    let state = EditorState.create({
      doc: initial.text,
      extensions: [lineEnds.of(lineEndsFor(inputsRef.current.language, initial.text)), buildExtensions(inputsRef.current, actions, own)],
    });
    // Clamped to the document, whose length counts a two-character line break once.
    const selection = clampSelection(initial.initialViewState, state.doc.length);
    if (selection) state = state.update({ selection }).state;
    const created = new EditorView({ state, parent: host });
    viewRef.current = created;
    known.current = initial.text;
    setView(created);
    initial.registerSearchProvider?.(search.provider);
    initial.onEditorReady?.(handle);
    // Line heights settle once fonts and widths are known: measure on the next two frames.
    let frame = requestAnimationFrame(() => {
      created.requestMeasure();
      const restore = initial.initialViewState;
      if (restore) {
        created.scrollDOM.scrollTop = restore.scrollTop || 0;
        created.scrollDOM.scrollLeft = restore.scrollLeft || 0;
      }
      if (initial.autoFocus && !initial.readOnly) created.focus();
      frame = requestAnimationFrame(() => created.requestMeasure());
    });
    return () => {
      cancelAnimationFrame(frame);
      if (fillTimer.current !== null) window.clearTimeout(fillTimer.current);
      fillTimer.current = null;
      if (pendingEmit.current !== null) flushChange();
      const last = latest.current;
      last.onViewStateChange?.({
        anchor: created.state.selection.main.anchor,
        head: created.state.selection.main.head,
        scrollTop: created.scrollDOM.scrollTop,
        scrollLeft: created.scrollDOM.scrollLeft,
      });
      last.registerSearchProvider?.(null);
      last.onEditorReady?.(null);
      created.destroy();
      viewRef.current = null;
    };
    // The editor lives as long as the component: later inputs reconfigure it below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Reconfigure only the groups whose inputs changed.
  useEffect(() => {
    const v = viewRef.current;
    if (!v) return;
    const changed = changedGroups(inputsRef.current, inputs);
    inputsRef.current = inputs;
    if (changed.length === 0) return;
    v.dispatch({ effects: [...new Set(changed)].map((name) => groups[name].reconfigure(groupContent(name, inputs, actions))) });
  });

  // A new text from outside replaces the content; the editor's own texts coming back do not.
  useLayoutEffect(() => {
    const v = viewRef.current;
    if (!v) return;
    if (text === known.current) {
      // The owner has caught up with everything reported.
      reported.current = [];
      return;
    }
    const echo = reported.current.indexOf(text);
    if (echo >= 0) {
      reported.current.splice(0, echo + 1);
      return;
    }
    reported.current = [];
    const previous = known.current;
    const unchanged = pendingEmit.current === null && fillTimer.current === null;
    if (pendingEmit.current !== null) {
      window.clearTimeout(pendingEmit.current);
      pendingEmit.current = null;
    }
    if (fillTimer.current !== null) {
      window.clearTimeout(fillTimer.current);
      fillTimer.current = null;
      setFilling(false);
    }
    known.current = text;
    // The editor holds `previous` and the new text only adds to its end: append, a slice a task.
    if (unchanged && text.length - previous.length > FILL_ABOVE && text.startsWith(previous)) {
      let at = previous.length;
      const step = () => {
        const end = sliceEnd(text, at, FILL_SLICE);
        v.dispatch({ changes: { from: v.state.doc.length, insert: text.slice(at, end) }, annotations: [external.of(true)] });
        at = end;
        if (at < text.length) {
          fillTimer.current = window.setTimeout(step, 0);
          return;
        }
        fillTimer.current = null;
        setFilling(false);
        search.rerun();
      };
      setFilling(true);
      fillTimer.current = window.setTimeout(step, 0);
      return;
    }
    if (text === v.state.sliceDoc()) return;
    const head = v.state.selection.main.head;
    // The new text's line breaks split it (set before the change, which is read with them).
    v.dispatch({ effects: lineEnds.reconfigure(lineEndsFor(languageRef.current, text)) });
    v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: text }, annotations: [external.of(true)] });
    v.dispatch({ selection: { anchor: Math.min(head, v.state.doc.length) } });
    search.rerun();
  }, [text, search]);

  // Undo and redo from the menus act on the editor that is on screen.
  useEffect(() => {
    const offUndo = onPageEvent('paperlark:undo', () => {
      const v = viewRef.current;
      if (v && isShown(v) && !readOnlyRef.current) undo(v);
    });
    const offRedo = onPageEvent('paperlark:redo', () => {
      const v = viewRef.current;
      if (v && isShown(v) && !readOnlyRef.current) redo(v);
    });
    return () => {
      offUndo();
      offRedo();
    };
  }, []);

  const act = useCallback(
    (action: MarkdownAction) => {
      const v = viewRef.current;
      if (!v || readOnlyRef.current) return;
      const text = v.state.doc.toString();
      const sel = selectionOf(v);
      switch (action.kind) {
        case 'wrap':
          applyEdit(v, applyInlineWrap(text, sel, action.open, action.close));
          break;
        case 'prefix':
          applyEdit(v, applyLinePrefix(text, sel, action.prefix));
          break;
        case 'heading':
          applyEdit(v, applyHeadingLevel(text, sel, action.level));
          break;
        case 'block':
          applyEdit(v, applyInsertBlock(text, sel, action.text, action.caret));
          break;
        case 'replace': {
          const next = action.transform(text);
          if (next === text) return;
          const caret = Math.min(v.state.selection.main.head, next.length);
          applyEdit(v, { text: next, anchor: caret, head: caret });
          break;
        }
        case 'link':
          actions.link(v, action.prefix);
          break;
      }
    },
    [actions, applyEdit],
  );

  const toggleFold = useCallback(() => {
    const v = viewRef.current;
    if (!v) return;
    if (foldedRanges(v.state).size > 0) {
      unfoldAll(v);
      setFolded(false);
    } else {
      foldAll(v);
      setFolded(foldedRanges(v.state).size > 0);
    }
  }, []);

  const goToLine = useCallback((value: string) => {
    setGoLineOpen(false);
    const v = viewRef.current;
    if (!v) return;
    const line = parseGoToLine(value, v.state.doc.lines);
    if (line === null) return;
    const pos = v.state.doc.line(line).from;
    v.dispatch({ selection: { anchor: pos } });
    v.focus();
    centrePosition(v, pos);
  }, []);

  const insertLink = useCallback(
    (display: string, address: string) => {
      const v = viewRef.current;
      const pending = link;
      setLink(null);
      if (!v || !pending || readOnlyRef.current) return;
      const inserted = buildMarkdownLink(pending.prefix, display.trim() === '' ? address : display, address);
      const to = Math.min(pending.to, v.state.doc.length);
      const from = Math.min(pending.from, to);
      v.dispatch({ changes: { from, to, insert: inserted }, selection: { anchor: from + inserted.length }, userEvent: 'input' });
      v.focus();
    },
    [link],
  );

  const density = densityOf(language, mono);
  const sourceBars = language !== 'plain';

  return (
    <div
      className={`pk-editor${className ? ` ${className}` : ''}`}
      data-pk-density={density}
      data-pk-editor={language}
      data-pk-wrap={inputs.wrap ? 'on' : 'off'}
    >
      {markdownToolbar && <MarkdownToolbar disabled={readOnly} onAct={act} />}
      {sourceBars && (
        <SourceToolbar
          disabled={readOnly}
          folded={folded}
          invisibles={invisibles}
          onFormat={() => view && runFormat(view)}
          onToggleFold={toggleFold}
          onGoToLine={() => setGoLineOpen(true)}
          onToggleInvisibles={() => setInvisibles((on) => !on)}
          actions={sourceToolbarActions}
        />
      )}
      {findBar && <div className="pk-editor-find">{findBar}</div>}
      <div className="pk-editor-body">
        <div ref={hostRef} className="pk-editor-host" />
        {goLineOpen && <GoToLineForm onSubmit={goToLine} onClose={() => setGoLineOpen(false)} />}
      </div>
      {link && (
        <LinkDialog
          initialText={link.text}
          startInAddress={link.to > link.from}
          onInsert={insertLink}
          onCancel={() => {
            setLink(null);
            viewRef.current?.focus();
          }}
        />
      )}
    </div>
  );
}

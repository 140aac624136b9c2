/// The text editor's props and handle. Kept apart from the component so that importing the types
/// (or the lazy component in index.ts) never pulls the editor library into a chunk.
import type { ReactNode, Ref } from 'react';

export type EditorLanguage = 'plain' | 'markdown' | 'html';
export type EditorDensity = 'reading' | 'plain' | 'source';

export interface EditorViewState {
  anchor: number;
  head: number;
  scrollTop: number;
  scrollLeft: number;
}

export interface FindOptions {
  matchCase?: boolean;
  wholeWord?: boolean;
}

export interface FindResult {
  count: number;
  activeIndex: number;
}

/** What the editor offers the shared find bar. */
export interface EditorSearchProvider {
  kind: 'source';
  canReplace: boolean;
  supportsMatchCase: boolean;
  supportsWholeWord: boolean;
  find(query: string, options: FindOptions): FindResult;
  next(): FindResult;
  prev(): FindResult;
  replace(replacement: string): FindResult;
  replaceAll(replacement: string): FindResult;
  close(): void;
}

/** What a running editor lets its owner do (given by `ref` and by `onEditorReady`). */
export interface TextEditorHandle {
  /** The 1-based number of the line at the top of the viewport (measured 12 px below its top edge). */
  topLine(): number;
  /** Scrolls so that the top of the given 1-based line sits `offsetPx` below the viewport's top. */
  scrollLineTo(line: number, offsetPx?: number): void;
  /** Puts the caret at the start of the given 1-based line (clamped), centres it and focuses the editor. */
  goToLine(line: number, options?: { focus?: boolean; center?: boolean }): void;
  hasFocus(): boolean;
  focus(): void;
  /** The editor's current text. */
  getText(): string;
  /** The element that scrolls the text. */
  scrollElement(): HTMLElement;
  /** The 1-based line holding the caret. */
  caretLine(): number;
  /** Formats the whole text as the "fmt" control does (one undoable change). */
  format(): void;
  undo(): void;
  redo(): void;
  viewState(): EditorViewState;
  /** Selects the text between two offsets (clamped), scrolls it to the vertical centre and focuses the editor. */
  select(from: number, to: number): void;
}

export interface TextEditorProps {
  /** The text to show; a different text from outside replaces the whole content. */
  text: string;
  /** Called with the full text after every user change. */
  onChange?: (text: string) => void;
  /** Called by the save binding (Mod-s). */
  onSave?: () => void;
  /** Monospace face for plain text. */
  mono?: boolean;
  markdownToolbar?: boolean;
  readOnly?: boolean;
  /** Defaults to `markdown` with the Markdown toolbar, else `plain`. */
  language?: EditorLanguage;
  registerSearchProvider?: (provider: EditorSearchProvider | null) => void;
  /** The shared find bar, shown in a strip above the text when given. */
  findBar?: ReactNode;
  /** Extra controls at the right end of the source toolbar. */
  sourceToolbarActions?: ReactNode;
  initialViewState?: EditorViewState | null;
  onViewStateChange?: (state: EditorViewState) => void;
  onEditorReady?: (editor: TextEditorHandle | null) => void;
  /** Called on every scroll with the 1-based line at the top of the viewport. */
  onSourceScrollLine?: (line: number) => void;
  autoFocus?: boolean;
  sourceFocusMode?: boolean;
  sourceTypewriterMode?: boolean;
  /** Extra class on the host element. */
  className?: string;
  /** Accessible name of the text (default "Source editor"). */
  ariaLabel?: string;
  ref?: Ref<TextEditorHandle>;
}

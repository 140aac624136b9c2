/// What the split pane and its lazily loaded source drawer share.
import type { ReactNode } from 'react';
import type { EditorViewState } from '../types';
import type { SearchProvider } from '../../find/types';

export type { EditorViewState };

/** A heading of the source, for the outline: its depth (1 to 6), its text and its 1-based line. */
export interface SourceHeading {
  depth: number;
  text: string;
  line: number;
}

/** How a pane finds the headings of its source for the drawer's outline. */
export interface SourceOutline {
  /** Cheap, and true for every text that has a heading (decides whether to offer the outline). */
  mayHaveHeadings(text: string): boolean;
  headings(text: string): SourceHeading[];
}

/** The source editor as the pane drives it. */
export interface DrawerEditor {
  hasFocus(): boolean;
  /**
   * Focuses the editor, puts the cursor at the start of `line` (clamped to the last line) and
   * scrolls it to the middle.
   */
  jumpToLine(line: number): void;
}

export interface SourceDrawerProps {
  text: string;
  onChange?: (text: string) => void;
  onSave?: () => void;
  registerSearchProvider: (provider: SearchProvider | null) => void;
  findBar?: ReactNode;
  viewState: EditorViewState | null;
  onViewState: (state: EditorViewState) => void;
  onEditor: (editor: DrawerEditor | null) => void;
  /** The editor's top visible line, on every scroll of the editor. */
  onTopLine: (line: number) => void;
  /** Jumps the editor to a line (the outline's choice). */
  onJump: (line: number) => void;
  focusMode: boolean;
  typewriter: boolean;
  expanded: boolean;
  onFocusMode: (on: boolean) => void;
  onTypewriter: (on: boolean) => void;
  onExpanded: (on: boolean) => void;
  /** The outline of this kind of source. */
  outline: SourceOutline;
  /** What the expand toggle calls the source ("markdown", "MDX"). */
  sourceName: string;
}

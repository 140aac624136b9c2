/// What the split pane and its lazily loaded source drawer share.
import type { ReactNode } from 'react';
import type { EditorViewState } from '../../editor';
import type { SearchProvider } from '../../find/types';

export type { EditorViewState };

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
}

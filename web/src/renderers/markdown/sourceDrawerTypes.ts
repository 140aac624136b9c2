/// What the split pane and its lazily loaded source drawer share.
import type { ReactNode } from 'react';
import type { SearchProvider } from './previewFind';

/** The source editor as the pane drives it. */
export interface DrawerEditor {
  lineCount(): number;
  hasFocus(): boolean;
  /** Focuses the editor, puts the cursor at the start of `line` and scrolls it to the middle. */
  jumpToLine(line: number): void;
}

/** Where the editor was when it went away: handed back when the drawer opens again. */
export interface EditorViewState {
  anchor: number;
  head: number;
  scrollTop: number;
  scrollLeft: number;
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

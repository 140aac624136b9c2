/// The source drawer of a split pane (Markdown and MDX): the text editor, in its Markdown source
/// set-up, with the split view's own actions in its toolbar. Loaded on first use; the editor library
/// loads with it.
import { useCallback } from 'react';
import { preloadTextEditor, TextEditor, type TextEditorHandle } from '..';
import type { SourceDrawerProps } from './sourceDrawerTypes';
import { SourceToolbarActions } from './SourceToolbarActions';

void preloadTextEditor().catch(() => {});

export default function SourceDrawer(props: SourceDrawerProps) {
  const { text, onChange, onSave, registerSearchProvider, findBar, viewState, onViewState, onEditor, onTopLine, focusMode, typewriter } = props;
  const onEditorReady = useCallback(
    (handle: TextEditorHandle | null) => {
      onEditor(
        handle && {
          hasFocus: () => handle.hasFocus(),
          jumpToLine: (line) => handle.goToLine(line, { focus: true, center: true }),
        },
      );
    },
    [onEditor],
  );
  return (
    <TextEditor
      className="pk-md-source-editor"
      text={text}
      onChange={onChange}
      onSave={onSave}
      mono
      markdownToolbar
      readOnly={!onChange}
      registerSearchProvider={registerSearchProvider}
      findBar={findBar}
      sourceToolbarActions={<SourceToolbarActions {...props} />}
      initialViewState={viewState}
      onViewStateChange={onViewState}
      onEditorReady={onEditorReady}
      onSourceScrollLine={onTopLine}
      autoFocus
      sourceFocusMode={focusMode}
      sourceTypewriterMode={typewriter}
    />
  );
}

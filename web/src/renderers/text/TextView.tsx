/// A text document in the editor. Its scrolling element is the editor's own, so the plane's scroll
/// memory follows the text, and the editor draws only the lines in view however long the file is.
import { useCallback, type ReactNode } from 'react';
import { TextEditor, type EditorSearchProvider, type TextEditorHandle } from '../../editor';
import './text.css';

export interface TextViewProps {
  text: string;
  language?: 'plain';
  onChange?: (text: string) => void;
  onSave?: () => void;
  registerSearchProvider?: (provider: EditorSearchProvider | null) => void;
  findBar?: ReactNode;
  autoFocus?: boolean;
  readOnly?: boolean;
}

export default function TextView({ text, onChange, onSave, registerSearchProvider, findBar, autoFocus, readOnly }: TextViewProps) {
  const onEditorReady = useCallback((editor: TextEditorHandle | null) => {
    editor?.scrollElement().setAttribute('data-document-scroll', '');
  }, []);
  return (
    <div className="pk-text-view" data-pk-plain-editor="">
      <TextEditor
        text={text}
        language="plain"
        onChange={onChange}
        onSave={onSave}
        registerSearchProvider={registerSearchProvider}
        findBar={findBar}
        autoFocus={autoFocus}
        readOnly={readOnly}
        onEditorReady={onEditorReady}
      />
    </div>
  );
}

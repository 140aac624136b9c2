/// The pane of a Markdown tab. Until the source drawer arrives it shows the reading view alone.
import MarkdownPreview from './MarkdownPreview';
import type { SearchProvider } from './previewFind';

export interface MarkdownPaneProps {
  text: string;
  documentPath?: string | null;
  showSource?: boolean;
  onChange?: (text: string) => void;
  onSave?: () => void;
  registerSearchProvider?: (provider: SearchProvider | null) => void;
  findBar?: React.ReactNode;
  onOpenPath?: (path: string) => void;
}

export default function MarkdownSplitPane({ text, documentPath, registerSearchProvider, onOpenPath }: MarkdownPaneProps) {
  return (
    <div className="pk-md-pane">
      <section className="pk-md-pane-preview" data-document-scroll="">
        <MarkdownPreview
          source={text}
          documentPath={documentPath}
          onOpenPath={onOpenPath}
          registerSearchProvider={registerSearchProvider}
        />
      </section>
    </div>
  );
}

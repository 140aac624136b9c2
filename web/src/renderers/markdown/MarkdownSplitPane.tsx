/// The pane of a Markdown tab: the reading view, and in the source view the source beside it.
/// Until the source editor arrives the source is a plain text field (no highlighting, and the
/// two sides do not scroll together), and the pane says so.
import { useSettings } from '../../model/settings/SettingsProvider';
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

const PLAIN_SOURCE_NOTE =
  'The source is shown as plain text: highlighting and scrolling in step with the reading view are not built into this version of Paperlark yet.';

function PlainSource({ text, onChange }: { text: string; onChange?: (text: string) => void }) {
  const { settings } = useSettings();
  return (
    <section className="pk-md-pane-source" aria-label="Markdown source">
      <div className="pk-notice" role="note">
        {PLAIN_SOURCE_NOTE}
      </div>
      <textarea
        className="pk-md-plain-source"
        aria-label="Document text"
        value={text}
        spellCheck={settings.spellcheck}
        wrap={settings.wordWrap ? 'soft' : 'off'}
        readOnly={!onChange}
        onChange={(event) => onChange?.(event.target.value)}
      />
    </section>
  );
}

export default function MarkdownSplitPane({ text, documentPath, showSource, onChange, registerSearchProvider, onOpenPath }: MarkdownPaneProps) {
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
      {showSource && <PlainSource text={text} onChange={onChange} />}
    </div>
  );
}

import { recentLabel } from '../model/rules';
import type { RecentEntry } from '../host';

export interface StartActions {
  openFile: () => void;
  newText: () => void;
  openUrl: () => void;
  fromClipboard: () => void;
  openRecent: (entry: RecentEntry) => void;
}

const TILES: Array<{ label: string; hint: string; title: string; primary?: boolean; act: keyof StartActions }> = [
  { label: 'Open file…', hint: 'Ctrl+O', title: 'Open a file (Ctrl+O)', primary: true, act: 'openFile' },
  { label: 'New text', hint: 'Ctrl+N', title: 'New text draft (Ctrl+N)', act: 'newText' },
  { label: 'Open URL…', hint: 'localhost', title: 'Open a URL preview', act: 'openUrl' },
  {
    label: 'From clipboard',
    hint: 'Ctrl+Shift+V',
    title: 'Open files, an image, or text from the clipboard (Ctrl+Shift+V)',
    act: 'fromClipboard',
  },
];

const FORMATS = ['md', 'txt', 'pdf', 'html', 'docx', 'images'];

/** Shown while no tab is active. */
export function StartScreen({ actions, recent = [] }: { actions: StartActions; recent?: readonly RecentEntry[] }) {
  return (
    <div className="pk-start">
      <div className="pk-start-inner">
        <Illustration />
        <h1 className="pk-start-title">Open a document to read.</h1>
        <p className="pk-start-lede">Local files stay local. Pick a document, start a draft, or open a URL preview.</p>
        <div className="pk-start-tiles">
          {TILES.map((tile) => (
            <button
              key={tile.label}
              type="button"
              className={`pk-start-tile${tile.primary ? ' is-primary' : ''}`}
              title={tile.title}
              onClick={() => (actions[tile.act] as () => void)()}
            >
              <span className="pk-start-tile-label">{tile.label}</span>
              <span className="pk-start-tile-hint">{tile.hint}</span>
            </button>
          ))}
        </div>
        <div className="pk-start-formats" aria-label="Supported formats">
          {FORMATS.map((format) => (
            <span key={format} className="pk-start-format">
              {format}
            </span>
          ))}
        </div>
        <p className="pk-start-drag">…or drag them onto the window</p>
        {recent.length > 0 && (
          <div className="pk-start-recent">
            <div className="pk-sidebar-heading">Recent</div>
            {recent.slice(0, 5).map((entry) => (
              <button key={entry.token} type="button" className="pk-start-recent-item" data-pk-recent={entry.token} onClick={() => actions.openRecent(entry)}>
                {recentLabel(entry.displayName)}
              </button>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}

function Illustration() {
  return (
    <svg className="pk-start-art" width="132" height="96" viewBox="0 0 132 96" aria-hidden="true">
      <rect x="30" y="10" width="58" height="76" rx="6" fill="var(--panel)" stroke="var(--line)" />
      <rect x="44" y="4" width="58" height="76" rx="6" fill="var(--panel)" stroke="var(--line)" />
      <rect x="54" y="18" width="30" height="4" rx="2" fill="var(--copper)" />
      <rect x="54" y="30" width="38" height="3" rx="1.5" fill="var(--muted)" opacity=".5" />
      <rect x="54" y="38" width="34" height="3" rx="1.5" fill="var(--muted)" opacity=".5" />
      <rect x="54" y="46" width="38" height="3" rx="1.5" fill="var(--muted)" opacity=".5" />
      <rect x="54" y="54" width="22" height="3" rx="1.5" fill="var(--muted)" opacity=".5" />
      <circle cx="100" cy="70" r="12" fill="var(--accent-2)" opacity=".9" />
      <path d="M95 70l4 4 7-8" stroke="var(--ink)" strokeWidth="2.4" fill="none" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

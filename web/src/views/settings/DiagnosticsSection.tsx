/// The Diagnostics section: the local log, its switch, copying and clearing it.
import { isHost, openExternal } from '../../host';
import { useState } from 'react';
import { supportMailLink } from '../../model/settings/about';
import { copyText } from '../../model/clipboard';
import { clearDiagnostics, diagnosticsText, readDiagnostics, type DiagnosticEntry } from '../../model/diagnostics';
import { useSettings } from '../../model/settings/SettingsProvider';
import { useFlash } from '../kit/fields';

export function entryLine(entry: DiagnosticEntry): string {
  const time = typeof entry.t === 'string' ? entry.t.slice(11, 19) : '';
  return `${time} ${entry.kind} ${entry.msg}${entry.detail ? ` — ${entry.detail}` : ''}`;
}

export function DiagnosticsSection() {
  const { settings } = useSettings();
  const [entries, setEntries] = useState<DiagnosticEntry[]>(() => readDiagnostics());
  const [copyState, flashCopy] = useFlash(1800);
  if (!settings.diagnostics) {
    return (
      <p className="pk-note">
        Diagnostics logging is currently off (Privacy → diagnostics). Turn it on to capture loads, document timings, and errors here.
      </p>
    );
  }
  const emailSupport = async () => {
    await copyText(diagnosticsText());
    const link = supportMailLink();
    if (isHost()) await openExternal(link).catch(() => {});
    else window.location.href = link;
  };
  return (
    <>
      <p className="pk-note">
        A local log of loads, document timings, and errors — stays on your machine. Use it to report a problem: it never sends on
        its own; “Email to support” copies the log and opens a prefilled message you send yourself.
      </p>
      <div className="pk-button-row">
        <button type="button" className="pk-button is-primary" onClick={() => void emailSupport()}>
          Email to support
        </button>
        <button
          type="button"
          className="pk-button"
          onClick={() => void copyText(diagnosticsText()).then((ok) => flashCopy(ok ? 'Copied ✓' : 'Copy failed'))}
        >
          {copyState ?? 'Copy log'}
        </button>
        <button type="button" className="pk-button" onClick={() => setEntries(readDiagnostics())}>
          Refresh
        </button>
        <button
          type="button"
          className="pk-button"
          onClick={() => {
            clearDiagnostics();
            setEntries([]);
          }}
        >
          Clear log
        </button>
      </div>
      {entries.length === 0 ? (
        <p className="pk-note">No diagnostics recorded yet.</p>
      ) : (
        <ol className="pk-diagnostics-list">
          {[...entries].reverse().map((entry, index) => (
            <li key={`${entry.t}-${index}`} className={`is-${entry.kind}`}>
              {entryLine(entry)}
            </li>
          ))}
        </ol>
      )}
    </>
  );
}

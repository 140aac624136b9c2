/// The Privacy section: session restore, the diagnostic log and the data stored on this machine.
import { copyText } from '../../model/clipboard';
import { clearDiagnostics, diagnosticsText } from '../../model/diagnostics';
import { useSettings } from '../../model/settings/SettingsProvider';
import { Group } from '../kit/fields';
import { Segmented } from '../kit/fields';
import { ON_OFF } from '../kit/fields';
import { useFlash } from '../kit/fields';

export function PrivacySection() {
  const { settings, update } = useSettings();
  const [copied, flashCopied] = useFlash(1800);
  const [cleared, flashCleared] = useFlash(1800);
  return (
    <>
      <Group
        title="Session restore"
        note="Reopen file-backed tabs from the previous desktop session. Untitled scratch notes are still saved locally as drafts."
      >
        <Segmented label="Session restore" options={ON_OFF} value={settings.restoreSession} onChange={(v) => update({ restoreSession: v })} />
      </Group>
      <Group
        title="Diagnostic log"
        note="Paperlark keeps a small local log of loads, document timings, and errors to help diagnose a crash or stuck launch. It is stored only on this device and is never sent anywhere. You can turn it off, copy it, or clear what’s stored now."
      >
        <Segmented label="Diagnostic log" options={ON_OFF} value={settings.diagnostics} onChange={(v) => update({ diagnostics: v })} />
      </Group>
      <Group title="Stored data">
        <div className="pk-button-row">
          <button
            type="button"
            className="pk-button"
            onClick={() => {
              void copyText(diagnosticsText()).then((ok) => ok && flashCopied('copied'));
            }}
          >
            {copied ?? 'Copy diagnostic log'}
          </button>
          <button
            type="button"
            className="pk-button"
            onClick={() => {
              clearDiagnostics();
              flashCleared('cleared');
            }}
          >
            {cleared ?? 'Clear diagnostic log'}
          </button>
        </div>
      </Group>
    </>
  );
}

/// The Updates section: the version, automatic checks and installing an update.
import { openExternal } from '../../host';
import { useSettings } from '../../model/settings/SettingsProvider';
import { useUpdateCheck } from '../../model/settings/useUpdateCheck';
import { Group } from '../kit/fields';
import { Segmented } from '../kit/fields';
import { ON_OFF } from '../kit/fields';

export function UpdatesSection() {
  const { settings, update } = useSettings();
  const { state, check, install } = useUpdateCheck();
  const busy = state.status === 'checking' || state.status === 'installing';
  const label = state.status === 'checking' ? 'Checking...' : state.status === 'installing' ? 'Installing...' : 'Check for updates';
  return (
    <>
      <Group
        title="Update checks"
        note="Automatic checks look for updates while Paperlark is running. Install/relaunch remains your choice."
      >
        <Segmented label="Update checks" options={ON_OFF} value={settings.autoCheckUpdates} onChange={(v) => update({ autoCheckUpdates: v })} />
      </Group>
      <div className="pk-update">
        <button type="button" className="pk-button is-primary" disabled={busy} onClick={() => void check()}>
          {label}
        </button>
        <div className="pk-update-result" role="status">
          {state.status === 'current' && <span>No newer release found.</span>}
          {state.status === 'ready' && (
            <>
              <span>{`Paperlark ${state.version} is ready.`}</span>
              <button type="button" className="pk-button" onClick={() => void install()}>
                Install &amp; relaunch
              </button>
            </>
          )}
          {state.status === 'manual' && (
            <>
              <span>{`Paperlark ${state.version} is available as a manual download.`}</span>
              {state.url && (
                <button type="button" className="pk-button" onClick={() => void openExternal(state.url).catch(() => {})}>
                  Open release page
                </button>
              )}
            </>
          )}
          {state.status === 'installing' && <span>{`Installing ${state.version}...`}</span>}
          {state.status === 'failed' && <span>Couldn't check releases.</span>}
        </div>
      </div>
    </>
  );
}

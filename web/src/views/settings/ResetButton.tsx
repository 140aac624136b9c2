/// The footer button that resets every setting to its default.
import { useSettings } from '../../model/settings/SettingsProvider';

export function ResetButton() {
  const { reset } = useSettings();
  return (
    <div className="pk-settings-footer">
      <button type="button" className="pk-button" onClick={reset}>
        Reset to defaults
      </button>
    </div>
  );
}

/// The Theme section: theme cards and accent colours.
import { accentsFor } from '../../model/settings/applyTheme';
import { useSettings } from '../../model/settings/SettingsProvider';
import { AUTO_THEME_ID, THEMES, themeById, type Theme } from '../../model/settings/themes';
import { Group } from '../kit/fields';
import { ResetButton } from './ResetButton';

export function ThemeCard({ theme, active, label, onPick }: { theme: Theme | null; active: boolean; label: string; onPick: () => void }) {
  const night = themeById('paperlark-night');
  const paper = themeById('paperlark-paper');
  const band = theme
    ? theme.ink
    : `linear-gradient(90deg, ${paper.ink} 0 50%, ${night.ink} 50% 100%)`;
  const shown = theme ?? paper;
  return (
    <button type="button" className={`pk-theme-card${active ? ' is-active' : ''}`} aria-pressed={active} onClick={onPick}>
      <span className="pk-theme-band" style={{ background: band }}>
        <span className="pk-theme-dot" style={{ background: shown.primary }} />
        <span className="pk-theme-dot" style={{ background: shown.secondary }} />
        <span className="pk-theme-bar" style={{ background: shown.line }} />
      </span>
      <span className="pk-theme-name">{label}</span>
    </button>
  );
}

export function ThemeSection() {
  const { settings, update } = useSettings();
  const base = settings.themeId === AUTO_THEME_ID ? themeById('paperlark-paper') : themeById(settings.themeId);
  const { accent, accent2 } = accentsFor(base, settings);
  return (
    <>
      <Group title="Theme presets">
        <div className="pk-theme-grid">
          <ThemeCard
            theme={null}
            label="Auto (system)"
            active={settings.themeId === AUTO_THEME_ID}
            onPick={() => update({ themeId: AUTO_THEME_ID })}
          />
          {THEMES.map((theme) => (
            <ThemeCard
              key={theme.id}
              theme={theme}
              label={theme.name}
              active={settings.themeId === theme.id}
              onPick={() => update({ themeId: theme.id })}
            />
          ))}
        </div>
      </Group>
      <Group
        title="Accent colors"
        note="Accent colors tune active states, highlights, and links while the theme keeps the app surfaces readable."
      >
        <div className="pk-accent-row">
          <AccentPicker
            label="Primary accent"
            value={accent}
            custom={settings.customPrimary !== null}
            onChange={(color) => update({ customPrimary: color })}
          />
          <AccentPicker
            label="Secondary accent"
            value={accent2}
            custom={settings.customSecondary !== null}
            onChange={(color) => update({ customSecondary: color })}
          />
        </div>
      </Group>
      <ResetButton />
    </>
  );
}

export function AccentPicker({
  label,
  value,
  custom,
  onChange,
}: {
  label: string;
  value: string;
  custom: boolean;
  onChange: (color: string | null) => void;
}) {
  return (
    <label className="pk-accent">
      <input type="color" value={value.toLowerCase()} aria-label={label} onChange={(event) => onChange(event.target.value)} />
      <span>{label}</span>
      {custom && (
        <button type="button" className="pk-link" onClick={(event) => { event.preventDefault(); onChange(null); }}>
          reset
        </button>
      )}
    </label>
  );
}

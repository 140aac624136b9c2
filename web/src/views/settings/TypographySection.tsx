/// The Typography section: the app font, reading size, line height and contrast.
import { useState } from 'react';
import { INTERFACE_FONTS, LINE_HEIGHT, READING_SIZES, interfaceFont } from '../../model/settings/fonts';
import { useSettings } from '../../model/settings/SettingsProvider';
import { Group } from '../kit/fields';
import { Segmented } from '../kit/fields';
import { ResetButton } from './ResetButton';

export function TypographySection() {
  const { settings, update } = useSettings();
  const typed = interfaceFont(settings.fontFamily) ? '' : settings.fontFamily;
  const [draft, setDraft] = useState(typed);
  const [systemOpen, setSystemOpen] = useState(typed !== '');
  const apply = () => {
    const name = draft.trim();
    if (name) update({ fontFamily: name });
  };
  return (
    <>
      <Group title="App font" note="Applies to Paperlark's interface. Rendered documents keep their own typography.">
        <div className="pk-chips">
          {INTERFACE_FONTS.map((font) => (
            <button
              key={font.id}
              type="button"
              className={`pk-chip${settings.fontFamily === font.id ? ' is-active' : ''}`}
              aria-pressed={settings.fontFamily === font.id}
              style={{ fontFamily: font.stack }}
              onClick={() => update({ fontFamily: font.id })}
            >
              {font.family}
            </button>
          ))}
          <button
            type="button"
            className={`pk-chip${typed ? ' is-active' : ''}`}
            aria-pressed={typed !== ''}
            onClick={() => setSystemOpen(true)}
          >
            System…
          </button>
        </div>
        {systemOpen && (
          <div className="pk-inline-form">
            <input
              type="text"
              className="pk-input"
              aria-label="System font family"
              placeholder="Type any installed font (e.g. Cascadia Code, Georgia)…"
              value={draft}
              onChange={(event) => setDraft(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') apply();
              }}
            />
            <button type="button" className="pk-button" onClick={apply}>
              Apply
            </button>
          </div>
        )}
      </Group>
      <Group title="Size">
        <Segmented
          label="Size"
          options={READING_SIZES.map((s) => ({ label: s.label, value: s.px as number }))}
          value={settings.fontSizePx}
          onChange={(px) => update({ fontSizePx: px })}
        />
      </Group>
      <Group title="Line height">
        <div className="pk-slider">
          <input
            type="range"
            aria-label="Line height"
            min={LINE_HEIGHT.min}
            max={LINE_HEIGHT.max}
            step={LINE_HEIGHT.step}
            value={settings.lineHeight}
            onChange={(event) => update({ lineHeight: Math.round(Number(event.target.value) * 100) / 100 })}
          />
          <output>{settings.lineHeight.toFixed(2)}</output>
        </div>
      </Group>
      <Group title="Contrast">
        <Segmented
          label="Contrast"
          options={[
            { label: 'normal', value: 'normal' as const },
            { label: 'high', value: 'high' as const },
          ]}
          value={settings.contrast}
          onChange={(contrast) => update({ contrast })}
        />
      </Group>
      <ResetButton />
    </>
  );
}

import { useEffect, useRef } from 'react';
import { INTERFACE_FONTS } from '../../model/settings/fonts';
import { useSettings } from '../../model/settings/SettingsProvider';
import { THEMES } from '../../model/settings/themes';

/** Quick theme and font choices, opened from the sidebar footer. */
export function AppearancePopover({
  onClose,
  onMoreSettings,
  anchor,
}: {
  onClose: () => void;
  onMoreSettings: () => void;
  anchor: HTMLElement | null;
}) {
  const { settings, update } = useSettings();
  const ref = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const onDown = (event: MouseEvent) => {
      const target = event.target as Node;
      if (ref.current?.contains(target) || anchor?.contains(target)) return;
      onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onDown, true);
    window.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('keydown', onKey);
    };
  }, [anchor, onClose]);

  return (
    <div ref={ref} className="pk-popover pk-appearance" role="dialog" aria-label="Appearance">
      <div className="pk-popover-label">Theme</div>
      <div className="pk-swatches">
        {THEMES.map((theme) => (
          <button
            key={theme.id}
            type="button"
            className={`pk-swatch${settings.themeId === theme.id ? ' is-active' : ''}`}
            title={theme.name}
            aria-label={theme.name}
            aria-pressed={settings.themeId === theme.id}
            style={{
              background: `conic-gradient(${theme.ink} 0 120deg, ${theme.primary} 120deg 240deg, ${theme.paper} 240deg 360deg)`,
            }}
            onClick={() => update({ themeId: theme.id })}
          />
        ))}
      </div>
      <div className="pk-popover-label">Font</div>
      <div className="pk-chips is-compact">
        {INTERFACE_FONTS.map((font) => (
          <button
            key={font.id}
            type="button"
            className={`pk-chip${settings.fontFamily === font.id ? ' is-active' : ''}`}
            aria-pressed={settings.fontFamily === font.id}
            title={font.family}
            style={{ fontFamily: font.stack }}
            onClick={() => update({ fontFamily: font.id })}
          >
            {font.family.split(' ')[0]}
          </button>
        ))}
      </div>
      <button type="button" className="pk-popover-more" onClick={onMoreSettings}>
        More settings…
      </button>
    </div>
  );
}

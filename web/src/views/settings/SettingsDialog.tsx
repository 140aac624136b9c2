/// The settings dialog: its sections, one module each in this folder.
import { useState } from 'react';
import { ModalShell, useModalClose } from '../kit/ModalShell';
import { ThemeSection } from './ThemeSection';
import { TypographySection } from './TypographySection';
import { EditorSection } from './EditorSection';
import { PrivacySection } from './PrivacySection';
import { UpdatesSection } from './UpdatesSection';
import { DiagnosticsSection } from './DiagnosticsSection';
import { AboutSection } from './AboutSection';

export const SETTINGS_SECTIONS = ['Theme', 'Typography', 'Editor', 'Privacy', 'Updates', 'Diagnostics', 'About'] as const;
export type SettingsSection = (typeof SETTINGS_SECTIONS)[number];

export function SettingsDialog({ onClose, initialSection = 'Theme' }: { onClose: () => void; initialSection?: SettingsSection }) {
  const [section, setSection] = useState<SettingsSection>(initialSection);
  return (
    <ModalShell label="Settings" onClose={onClose} width={760} height="min(80vh, 640px)" className="pk-settings">
      <nav className="pk-settings-nav" aria-label="Settings sections">
        <div className="pk-settings-nav-title">Settings</div>
        {SETTINGS_SECTIONS.map((name) => (
          <button
            key={name}
            type="button"
            className={`pk-settings-nav-item${name === section ? ' is-active' : ''}`}
            aria-current={name === section ? 'page' : undefined}
            onClick={() => setSection(name)}
          >
            {name}
          </button>
        ))}
      </nav>
      <div className="pk-settings-main">
        <header className="pk-settings-header">
          <h2>{section}</h2>
          <CloseButton />
        </header>
        <div className="pk-settings-body">
          {section === 'Theme' && <ThemeSection />}
          {section === 'Typography' && <TypographySection />}
          {section === 'Editor' && <EditorSection />}
          {section === 'Privacy' && <PrivacySection />}
          {section === 'Updates' && <UpdatesSection />}
          {section === 'Diagnostics' && <DiagnosticsSection />}
          {section === 'About' && <AboutSection />}
        </div>
      </div>
    </ModalShell>
  );
}

export function CloseButton() {
  const onClose = useModalClose();
  return (
    <button type="button" className="pk-icon-button" aria-label="Close settings" title="Close settings" onClick={onClose}>
      ✕
    </button>
  );
}

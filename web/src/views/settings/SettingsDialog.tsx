import { useEffect, useRef, useState, type ReactNode } from 'react';
import { isHost } from '../../host';
import { openExternal } from '../../host';
import { ModalShell, useModalClose } from '../kit/ModalShell';
import { BUILD_ID, SUPPORT_EMAIL, WEBSITE, supportMailLink, webViewVersion } from '../../model/settings/about';
import { accentsFor } from '../../model/settings/applyTheme';
import { copyText } from '../../model/clipboard';
import { clearDiagnostics, diagnosticsText, readDiagnostics, type DiagnosticEntry } from '../../model/diagnostics';
import { INTERFACE_FONTS, LINE_HEIGHT, READING_SIZES, SOURCE_SIZES, interfaceFont } from '../../model/settings/fonts';
import { useSettings } from '../../model/settings/SettingsProvider';
import { AUTO_THEME_ID, THEMES, themeById, type Theme } from '../../model/settings/themes';
import { APP_VERSION } from '../../model/settings/updates';
import { useUpdateCheck } from '../../model/settings/useUpdateCheck';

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

function CloseButton() {
  const onClose = useModalClose();
  return (
    <button type="button" className="pk-icon-button" aria-label="Close settings" title="Close settings" onClick={onClose}>
      ✕
    </button>
  );
}

function Group({ title, note, children }: { title: string; note?: ReactNode; children: ReactNode }) {
  return (
    <section className="pk-settings-group">
      <h3>{title}</h3>
      {note && <p className="pk-note">{note}</p>}
      {children}
    </section>
  );
}

function Segmented<T extends string | number | boolean>({
  label,
  options,
  value,
  onChange,
}: {
  label: string;
  options: ReadonlyArray<{ label: string; value: T }>;
  value: T;
  onChange: (value: T) => void;
}) {
  return (
    <div className="pk-segmented" role="group" aria-label={label}>
      {options.map((option) => (
        <button
          key={option.label}
          type="button"
          className={option.value === value ? 'is-active' : ''}
          aria-pressed={option.value === value}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

const ON_OFF = [
  { label: 'on', value: true },
  { label: 'off', value: false },
] as const;

function ResetButton() {
  const { reset } = useSettings();
  return (
    <div className="pk-settings-footer">
      <button type="button" className="pk-button" onClick={reset}>
        Reset to defaults
      </button>
    </div>
  );
}

function ThemeCard({ theme, active, label, onPick }: { theme: Theme | null; active: boolean; label: string; onPick: () => void }) {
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

function ThemeSection() {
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

function AccentPicker({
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

function TypographySection() {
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

function EditorSection() {
  const { settings, update } = useSettings();
  return (
    <>
      <Group title="Source size">
        <Segmented
          label="Source size"
          options={SOURCE_SIZES.map((s) => ({ label: s.label, value: s.px as number }))}
          value={settings.sourceFontSizePx}
          onChange={(px) => update({ sourceFontSizePx: px })}
        />
      </Group>
      <Group title="Spell check">
        <Segmented label="Spell check" options={ON_OFF} value={settings.spellcheck} onChange={(v) => update({ spellcheck: v })} />
      </Group>
      <Group title="Word wrap">
        <Segmented label="Word wrap" options={ON_OFF} value={settings.wordWrap} onChange={(v) => update({ wordWrap: v })} />
      </Group>
      <Group title="Format on save" note="Reindent Markdown & HTML source when you save.">
        <Segmented label="Format on save" options={ON_OFF} value={settings.formatOnSave} onChange={(v) => update({ formatOnSave: v })} />
      </Group>
      <ResetButton />
    </>
  );
}

function useFlash(ms: number): [string | null, (text: string) => void] {
  const [text, setText] = useState<string | null>(null);
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  return [
    text,
    (next: string) => {
      setText(next);
      window.clearTimeout(timer.current);
      timer.current = window.setTimeout(() => setText(null), ms);
    },
  ];
}

function PrivacySection() {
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

function UpdatesSection() {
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

function entryLine(entry: DiagnosticEntry): string {
  const time = typeof entry.t === 'string' ? entry.t.slice(11, 19) : '';
  return `${time} ${entry.kind} ${entry.msg}${entry.detail ? ` — ${entry.detail}` : ''}`;
}

function DiagnosticsSection() {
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

function AboutSection() {
  const open = (url: string) => void openExternal(url).catch(() => {});
  return (
    <div className="pk-about">
      <div className="pk-about-name">
        Paper<span className="pk-accent-text">lark</span>
      </div>
      <p>A local-first document and image workstation for reading, editing, and inspecting files on your own machine.</p>
      <p className="pk-muted">{`Version ${APP_VERSION} · ${webViewVersion()} · fully offline`}</p>
      <p className="pk-muted pk-mono">{`Build ${BUILD_ID}`}</p>
      <div className="pk-button-row">
        <button type="button" className="pk-link" onClick={() => open(`mailto:${SUPPORT_EMAIL}`)}>
          {SUPPORT_EMAIL}
        </button>
        <button type="button" className="pk-link" onClick={() => open(WEBSITE)}>
          {WEBSITE.replace(/^https:\/\//, '')}
        </button>
      </div>
    </div>
  );
}

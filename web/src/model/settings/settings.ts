/// The settings object kept in local storage, its defaults and its load-time migrations.

export const SETTINGS_KEY = 'pk.settings.v1';

export interface Settings {
  themeId: string;
  customPrimary: string | null;
  customSecondary: string | null;
  fontFamily: string;
  fontSizePx: number;
  sourceFontSizePx: number;
  lineHeight: number;
  contrast: 'normal' | 'high';
  wordWrap: boolean;
  spellcheck: boolean;
  formatOnSave: boolean;
  restoreSession: boolean;
  diagnostics: boolean;
  autoCheckUpdates: boolean;
  brandDefaultMigrated: boolean;
  appFontDefaultMigrated: boolean;
}

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  themeId: 'paperlark-paper',
  customPrimary: null,
  customSecondary: null,
  fontFamily: 'spline-sans-mono',
  fontSizePx: 16,
  sourceFontSizePx: 12,
  lineHeight: 1.7,
  contrast: 'normal',
  wordWrap: true,
  spellcheck: true,
  formatOnSave: false,
  restoreSession: true,
  diagnostics: true,
  autoCheckUpdates: false,
  brandDefaultMigrated: true,
  appFontDefaultMigrated: true,
});

/** Custom accents come from a colour picker; anything but a plain colour is dropped. */
const COLOR = /^(#[0-9a-f]{3}|#[0-9a-f]{4}|#[0-9a-f]{6}|#[0-9a-f]{8}|rgba?\(\s*[\d.%\s,/]+\))$/i;

/** Bounds of the sizes the interface offers (the zoom steps reach exactly these). */
const NUMBER_RANGES: Partial<Record<keyof Settings, [number, number]>> = {
  fontSizePx: [12, 28],
  sourceFontSizePx: [10, 24],
  lineHeight: [1.3, 2.1],
};

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** Keeps only stored fields whose type matches the field's, so a damaged value cannot reach the page's styles. */
function sanitize(stored: Record<string, unknown>): Partial<Settings> {
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(DEFAULT_SETTINGS) as Array<keyof Settings>) {
    if (!(key in stored)) continue;
    const value = stored[key];
    const fallback = DEFAULT_SETTINGS[key];
    if (key === 'customPrimary' || key === 'customSecondary') {
      if (value === null || (typeof value === 'string' && COLOR.test(value.trim()))) out[key] = value;
    } else if (key === 'contrast') {
      if (value === 'normal' || value === 'high') out[key] = value;
    } else if (typeof fallback === 'number') {
      if (typeof value === 'number' && Number.isFinite(value)) {
        const range = NUMBER_RANGES[key];
        out[key] = range ? Math.min(range[1], Math.max(range[0], value)) : value;
      }
    } else if (typeof value === typeof fallback) {
      out[key] = value;
    }
  }
  return out as Partial<Settings>;
}

/** Settings from their stored JSON text: migrations first, then the defaults overlaid with the stored fields. */
export function parseStoredSettings(raw: string | null): Settings {
  if (raw == null) return { ...DEFAULT_SETTINGS };
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return { ...DEFAULT_SETTINGS };
  }
  if (!isPlainObject(parsed)) return { ...DEFAULT_SETTINGS };
  const stored: Record<string, unknown> = { ...parsed };

  // The copper theme was once the default: move users who never chose it to the current default.
  if (
    stored.themeId === 'ink-copper' &&
    stored.brandDefaultMigrated !== true &&
    !stored.customPrimary &&
    !stored.customSecondary
  ) {
    stored.themeId = 'paperlark-paper';
    stored.brandDefaultMigrated = true;
  }
  if (
    stored.brandDefaultMigrated !== true ||
    typeof stored.fontFamily !== 'string' ||
    stored.fontFamily === '' ||
    stored.fontFamily === 'source-serif'
  ) {
    stored.fontFamily = 'sentient';
    stored.brandDefaultMigrated = true;
  }
  if (stored.appFontDefaultMigrated !== true && stored.fontFamily === 'sentient') {
    stored.fontFamily = 'spline-sans-mono';
    stored.appFontDefaultMigrated = true;
  }
  return { ...DEFAULT_SETTINGS, ...sanitize(stored) };
}

export function loadSettings(): Settings {
  let raw: string | null = null;
  try {
    raw = window.localStorage.getItem(SETTINGS_KEY);
  } catch {
    raw = null;
  }
  return parseStoredSettings(raw);
}

export function saveSettings(settings: Settings): void {
  try {
    window.localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    /* storage full or disabled: keep the in-memory settings */
  }
}

/// Turns the settings into the custom properties of the document's root element.
import { channelTriplet, shadeHex } from './color';
import { DOC_FONT_STACK, fontStack } from './fonts';
import type { Settings } from './settings';
import { resolveTheme, type Theme } from './themes';

export const LAST_INK_KEY = 'pk.lastInk';

export interface Accents {
  accent: string;
  accentHi: string;
  accent2: string;
}

export function accentsFor(theme: Theme, settings: Pick<Settings, 'customPrimary' | 'customSecondary'>): Accents {
  const accent = settings.customPrimary || theme.primary;
  const accentHi = settings.customPrimary
    ? shadeHex(settings.customPrimary, theme.mode === 'dark' ? 0.1 : -0.1)
    : theme.primaryHi;
  return { accent, accentHi, accent2: settings.customSecondary || theme.secondary };
}

/** The custom properties for a theme and settings, in the order they are set. */
export function themeProperties(theme: Theme, settings: Settings): Array<[string, string]> {
  const { accent, accentHi, accent2 } = accentsFor(theme, settings);
  const props: Array<[string, string]> = [];
  const color = (name: string, value: string, rgb = true) => {
    props.push([name, value]);
    if (rgb) props.push([`${name}-rgb`, channelTriplet(value)]);
  };
  color('--ink', theme.ink);
  color('--reader-surface', theme.ink);
  color('--reader-text', theme.paper);
  color('--reader-line', theme.line, false);
  color('--panel', theme.panel);
  color('--panel-2', theme.panel2);
  color('--paper', theme.paper);
  color('--muted', theme.muted);
  color('--muted-2', theme.muted2);
  color('--line', theme.line, false);
  color('--copper', accent);
  color('--copper-hi', accentHi);
  color('--accent-2', accent2);
  color('--danger', theme.danger);
  color('--danger-hi', theme.dangerHi);
  color('--chrome', theme.chrome);
  color('--chrome-2', theme.chrome2);
  color('--chrome-paper', theme.chromePaper);
  color('--chrome-muted', theme.chromeMuted);
  color('--chrome-muted-2', theme.chromeMuted2);
  color('--chrome-line', theme.chromeLine, false);
  color('--chrome-hover', theme.chromeHover);
  props.push(['--app-font', fontStack(settings.fontFamily)]);
  props.push(['--doc-font', DOC_FONT_STACK]);
  props.push(['--doc-size', `${settings.fontSizePx}px`]);
  props.push(['--source-size', `${settings.sourceFontSizePx}px`]);
  props.push(['--doc-leading', String(settings.lineHeight)]);
  props.push([
    '--doc-fg',
    settings.contrast === 'high' ? theme.paper : `color-mix(in srgb, ${theme.paper} 90%, transparent)`,
  ]);
  return props;
}

/** Applies the settings' theme to the page and remembers its surface colour for the next cold start. */
export function applyTheme(settings: Settings, root: HTMLElement = document.documentElement): Theme {
  const theme = resolveTheme(settings.themeId);
  for (const [name, value] of themeProperties(theme, settings)) root.style.setProperty(name, value);
  root.setAttribute('data-theme', theme.mode);
  root.style.setProperty('color-scheme', theme.mode);
  try {
    window.localStorage.setItem(LAST_INK_KEY, theme.ink);
  } catch {
    /* ignored: the next start paints the default background */
  }
  return theme;
}

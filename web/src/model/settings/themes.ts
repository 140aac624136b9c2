/// The eight colour themes. Presets are listed in this order everywhere.

export type ThemeMode = 'dark' | 'light';

export interface ThemeTokens {
  ink: string;
  panel: string;
  panel2: string;
  paper: string;
  muted: string;
  muted2: string;
  line: string;
  primary: string;
  primaryHi: string;
  secondary: string;
  chrome: string;
  chrome2: string;
  chromePaper: string;
  chromeMuted: string;
  chromeMuted2: string;
  chromeLine: string;
  chromeHover: string;
  danger: string;
  dangerHi: string;
}

export interface Theme extends ThemeTokens {
  id: string;
  name: string;
  mode: ThemeMode;
}

export const AUTO_THEME_ID = 'auto';

const DARK_DANGER = { danger: '#E05050', dangerHi: '#F06060' };
const LIGHT_DANGER = { danger: '#B3402A', dangerHi: '#D4503A' };

export const THEMES: readonly Theme[] = [
  {
    id: 'paperlark-night', name: 'Paperlark Night', mode: 'dark',
    ink: '#111722', panel: '#1A2030', panel2: '#2D3037', paper: '#F4EFE7', muted: '#A39A91', muted2: '#9E9790',
    line: '#2D3037', primary: '#3B82F6', primaryHi: '#60A5FA', secondary: '#64B5F6',
    chrome: '#0B0F18', chrome2: '#111722', chromePaper: '#F4EFE7', chromeMuted: '#A39A91', chromeMuted2: '#9E9790',
    chromeLine: '#1E2535', chromeHover: '#1A2030', ...DARK_DANGER,
  },
  {
    id: 'ink-copper', name: 'Ink & Copper', mode: 'dark',
    ink: '#1B1814', panel: '#241F19', panel2: '#2C261F', paper: '#FAF8F4', muted: '#9A9184', muted2: '#938D86',
    line: '#3A372F', primary: '#C46A3D', primaryHi: '#D9803F', secondary: '#9DB4A0',
    chrome: '#0F0F0E', chrome2: '#191714', chromePaper: '#FAF8F4', chromeMuted: '#A79F91', chromeMuted2: '#858078',
    chromeLine: '#2E2A23', chromeHover: '#241E18', ...DARK_DANGER,
  },
  {
    id: 'slate-amber', name: 'Slate & Amber', mode: 'dark',
    ink: '#1E232A', panel: '#272D35', panel2: '#303742', paper: '#E8EAED', muted: '#9AA2AE', muted2: '#9AA0A9',
    line: '#39414D', primary: '#E0A458', primaryHi: '#ECB874', secondary: '#6FA8DC',
    chrome: '#10141A', chrome2: '#181D25', chromePaper: '#F0F2F5', chromeMuted: '#AEB5C0', chromeMuted2: '#7D8592',
    chromeLine: '#2B333E', chromeHover: '#222936', ...DARK_DANGER,
  },
  {
    id: 'obsidian-iris', name: 'Obsidian & Iris', mode: 'dark',
    ink: '#1D1924', panel: '#28222F', panel2: '#312A3A', paper: '#ECE8F0', muted: '#9F97AD', muted2: '#97929F',
    line: '#3B3447', primary: '#A78BFA', primaryHi: '#BBA4FB', secondary: '#5EC8C8',
    chrome: '#111016', chrome2: '#1A1720', chromePaper: '#F3EFF7', chromeMuted: '#B3ABBF', chromeMuted2: '#857E91',
    chromeLine: '#2D2736', chromeHover: '#241F2D', ...DARK_DANGER,
  },
  {
    id: 'paperlark-paper', name: 'Paperlark Paper', mode: 'light',
    ink: '#F7F3EC', panel: '#FFFDF8', panel2: '#EDE8DF', paper: '#211C18', muted: '#6E665F', muted2: '#5A544D',
    line: '#E2DAD1', primary: '#0066F1', primaryHi: '#0052C2', secondary: '#1A6ED4',
    chrome: '#1B2540', chrome2: '#243050', chromePaper: '#F7F3EC', chromeMuted: '#BFC9D4', chromeMuted2: '#A0ABB8',
    chromeLine: 'rgba(247, 243, 236, 0.16)', chromeHover: '#253558', ...LIGHT_DANGER,
  },
  {
    id: 'paper-ink', name: 'Paper & Copper', mode: 'light',
    ink: '#FAF8F4', panel: '#FFFFFF', panel2: '#F3EFE8', paper: '#1A1814', muted: '#6B655B', muted2: '#716C61',
    line: '#E5E0D6', primary: '#B0653B', primaryHi: '#9D5530', secondary: '#7C8A6E',
    chrome: '#201A15', chrome2: '#2B241D', chromePaper: '#FAF8F4', chromeMuted: '#C9BCAE', chromeMuted2: '#968A7E',
    chromeLine: 'rgba(250, 248, 244, 0.14)', chromeHover: '#382B22', ...LIGHT_DANGER,
  },
  {
    id: 'daylight-slate', name: 'Daylight & Slate', mode: 'light',
    ink: '#FCFCFD', panel: '#FFFFFF', panel2: '#F2F4F7', paper: '#1B1F26', muted: '#5C6470', muted2: '#6A7079',
    line: '#E3E6EB', primary: '#2F6FEB', primaryHi: '#245BD0', secondary: '#C2603E',
    chrome: '#182231', chrome2: '#222F43', chromePaper: '#F5F8FC', chromeMuted: '#C2CCD8', chromeMuted2: '#8B97A7',
    chromeLine: 'rgba(245, 248, 252, 0.16)', chromeHover: '#2B3B55', ...LIGHT_DANGER,
  },
  {
    id: 'parchment-sienna', name: 'Parchment & Sienna', mode: 'light',
    ink: '#F3EDE1', panel: '#FBF7EF', panel2: '#ECE4D5', paper: '#2A2017', muted: '#6F6454', muted2: '#6F6555',
    line: '#DDD3C0', primary: '#A5552B', primaryHi: '#8E4622', secondary: '#4F6B5B',
    chrome: '#251A12', chrome2: '#33251A', chromePaper: '#F8F1E4', chromeMuted: '#CEBEA7', chromeMuted2: '#9D8C77',
    chromeLine: 'rgba(248, 241, 228, 0.16)', chromeHover: '#432F20', ...LIGHT_DANGER,
  },
];

/** A preset by id; unknown ids fall back to the first preset. */
export function themeById(id: string): Theme {
  return THEMES.find((theme) => theme.id === id) ?? THEMES[0]!;
}

export function systemPrefersDark(): boolean {
  try {
    return window.matchMedia('(prefers-color-scheme: dark)').matches;
  } catch {
    return false;
  }
}

/** The theme a settings value shows: `auto` follows the system colour scheme. */
export function resolveTheme(themeId: string, prefersDark: boolean = systemPrefersDark()): Theme {
  if (themeId === AUTO_THEME_ID) return themeById(prefersDark ? 'paperlark-night' : 'paperlark-paper');
  return themeById(themeId);
}

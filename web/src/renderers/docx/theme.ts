/// The Word pane's colours: the interface theme turned into the variables the Word component reads.
import { shadeHex } from '../../model/settings/color';
import type { ThemeMode, ThemeTokens } from '../../model/settings/themes';

const HEX6 = /^#?([0-9a-f]{6})$/i;

/** "h s% l%" with one decimal each; anything but six hex digits is "0 0% 0%". */
export function hexToHsl(color: string): string {
  const m = HEX6.exec(color.trim());
  if (!m) return '0 0% 0%';
  const n = parseInt(m[1]!, 16);
  const r = ((n >> 16) & 255) / 255;
  const g = ((n >> 8) & 255) / 255;
  const b = (n & 255) / 255;
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  let h = 0;
  let s = 0;
  if (max !== min) {
    const d = max - min;
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (max === g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h *= 60;
  }
  return `${h.toFixed(1)} ${(s * 100).toFixed(1)}% ${(l * 100).toFixed(1)}%`;
}

export type DocxThemeInput = Pick<ThemeTokens, 'panel' | 'paper' | 'panel2' | 'line' | 'muted' | 'muted2' | 'ink' | 'primary'> & { mode: ThemeMode; customPrimary?: string };

/** The variables, in order. */
export function docxThemeVariables(t: DocxThemeInput): Array<[string, string]> {
  const dark = t.mode === 'dark';
  const primary = t.customPrimary || t.primary;
  const pick = (d: string, l: string) => (dark ? d : l);
  const out: Array<[string, string]> = [];
  const set = (names: string[], value: string) => names.forEach((name) => out.push([name, value]));
  set(['--background', '--card'], hexToHsl(t.panel));
  set(['--foreground', '--card-foreground', '--popover-foreground', '--secondary-foreground', '--accent-foreground', '--destructive-foreground'], hexToHsl(t.paper));
  set(['--popover', '--muted', '--secondary', '--accent'], hexToHsl(t.panel2));
  set(['--border', '--input'], hexToHsl(t.line));
  set(['--muted-foreground'], hexToHsl(t.muted));
  set(['--primary', '--ring'], hexToHsl(primary));
  set(['--primary-foreground'], hexToHsl(pick(t.ink, t.paper)));
  set(['--destructive'], hexToHsl(pick('#F0686C', '#D5484D')));
  set(['--doc-bg', '--doc-toolbar-bg'], t.panel);
  set(['--doc-bg-subtle'], t.panel2);
  set(['--doc-bg-hover', '--doc-hover'], shadeHex(t.panel2, dark ? 0.05 : -0.05));
  set(['--doc-bg-input'], t.ink);
  set(['--doc-border', '--doc-border-input'], t.line);
  set(['--doc-border-dark'], shadeHex(t.line, dark ? 0.1 : -0.12));
  set(['--doc-border-light'], shadeHex(t.line, dark ? -0.05 : 0.05));
  set(['--doc-text'], t.paper);
  set(['--doc-text-muted'], t.muted);
  set(['--doc-text-subtle', '--doc-text-placeholder'], t.muted2);
  set(['--doc-primary', '--doc-link'], primary);
  set(['--doc-primary-hover'], shadeHex(primary, dark ? 0.08 : -0.08));
  set(['--doc-primary-light'], shadeHex(primary, dark ? -0.32 : 0.34));
  set(['--doc-error'], pick('#F0686C', '#D5484D'));
  set(['--doc-error-bg'], pick('#2A1618', '#FDECEC'));
  set(['--doc-success'], pick('#46C18A', '#2E9C68'));
  set(['--doc-success-bg'], pick('#13261E', '#EAF7F1'));
  set(['--doc-warning'], pick('#E5A24B', '#C77A20'));
  set(['--doc-warning-bg'], pick('#2A2012', '#FBF1E0'));
  return out;
}

/** The style text: the variables on the pane's root and on the component's root. */
export function docxThemeCss(t: DocxThemeInput, rootSelector: string): string {
  const body = docxThemeVariables(t).map(([k, v]) => `${k}:${v};`).join('');
  return `${rootSelector},${rootSelector} .ep-root{${body}}`;
}

import { beforeEach, describe, expect, it } from 'vitest';
import { applyTheme, themeProperties } from '../../src/model/settings/applyTheme';
import { channelTriplet, shadeHex } from '../../src/model/settings/color';
import { fontStack, INTERFACE_FONTS, SCRIPT_FALLBACKS } from '../../src/model/settings/fonts';
import { DEFAULT_SETTINGS, parseStoredSettings } from '../../src/model/settings/settings';
import { resolveTheme, THEMES, themeById } from '../../src/model/settings/themes';

describe('stored settings', () => {
  it.each([
    ['nothing stored', null, { themeId: 'paperlark-paper', fontFamily: 'spline-sans-mono' }],
    ['unreadable JSON', '{oops', { themeId: 'paperlark-paper', fontFamily: 'spline-sans-mono' }],
    ['not an object', '[1,2]', { themeId: 'paperlark-paper', fontFamily: 'spline-sans-mono' }],
    ['old copper default', '{"themeId":"ink-copper"}', { themeId: 'paperlark-paper', fontFamily: 'spline-sans-mono' }],
    ['copper with a custom accent', '{"themeId":"ink-copper","customPrimary":"#123456"}', { themeId: 'ink-copper', customPrimary: '#123456' }],
    ['copper chosen after the migration', '{"themeId":"ink-copper","brandDefaultMigrated":true,"appFontDefaultMigrated":true,"fontFamily":"inter"}', { themeId: 'ink-copper', fontFamily: 'inter' }],
    ['old source-serif font', '{"fontFamily":"source-serif","brandDefaultMigrated":true}', { fontFamily: 'spline-sans-mono' }],
    ['sentient picked today', '{"fontFamily":"sentient","brandDefaultMigrated":true,"appFontDefaultMigrated":true}', { fontFamily: 'sentient' }],
    ['empty font', '{"fontFamily":"","brandDefaultMigrated":true,"appFontDefaultMigrated":true}', { fontFamily: 'sentient' }],
    ['typed family kept', '{"fontFamily":"Georgia","brandDefaultMigrated":true,"appFontDefaultMigrated":true}', { fontFamily: 'Georgia' }],
    ['sizes held to what the interface offers', '{"fontSizePx":400,"sourceFontSizePx":2,"lineHeight":9}', { fontSizePx: 28, sourceFontSizePx: 10, lineHeight: 2.1 }],
    ['accents that are not colours dropped', '{"customPrimary":"url(https://x.invalid/a)","customSecondary":"rgb(1, 2, 3)"}', { customPrimary: null, customSecondary: 'rgb(1, 2, 3)' }],
    ['fields of the wrong type dropped', '{"fontSizePx":"huge","contrast":"max","wordWrap":"yes","lineHeight":1.9}', { fontSizePx: 16, contrast: 'normal', wordWrap: true, lineHeight: 1.9 }],
  ])('%s', (_name, raw, expected) => {
    const settings = parseStoredSettings(raw);
    expect(settings).toMatchObject(expected);
    expect(settings.brandDefaultMigrated).toBe(true);
    expect(settings.appFontDefaultMigrated).toBe(true);
    expect(Object.keys(settings).sort()).toEqual(Object.keys(DEFAULT_SETTINGS).sort());
  });
});

describe('themes', () => {
  it('lists eight presets in order, falling back to the first for unknown ids', () => {
    expect(THEMES.map((t) => t.id)).toEqual([
      'paperlark-night', 'ink-copper', 'slate-amber', 'obsidian-iris',
      'paperlark-paper', 'paper-ink', 'daylight-slate', 'parchment-sienna',
    ]);
    expect(themeById('nonexistent').id).toBe('paperlark-night');
    expect(themeById('paper-ink').name).toBe('Paper & Copper');
  });

  it.each([
    ['auto', true, 'paperlark-night'],
    ['auto', false, 'paperlark-paper'],
    ['slate-amber', false, 'slate-amber'],
    ['nonexistent', false, 'paperlark-night'],
  ])('%s with dark=%s resolves to %s', (id, dark, expected) => {
    expect(resolveTheme(id, dark).id).toBe(expected);
  });
});

describe('colour helpers', () => {
  it.each([
    ['#0066F1', -0.1, '#004dd8'],
    ['#0066F1', 0.1, '#1a80ff'],
    ['0066f1', 0, '#0066f1'],
    ['#FFFFFF', 0.5, '#ffffff'],
    ['#000000', -1, '#000000'],
    ['rgba(1, 2, 3, 0.5)', 0.1, 'rgba(1, 2, 3, 0.5)'],
    ['#abc', 0.1, '#abc'],
  ])('shade %s by %s is %s', (color, t, expected) => {
    expect(shadeHex(color, t)).toBe(expected);
  });

  it.each([
    ['#0066F1', '0 102 241'],
    ['F7F3EC', '247 243 236'],
    ['rgba(247, 243, 236, 0.16)', '247 243 236'],
    ['rgb(1,2,3)', '1 2 3'],
    ['#fff', '0 0 0'],
    ['teal', '0 0 0'],
  ])('channels of %s are %s', (color, expected) => {
    expect(channelTriplet(color)).toBe(expected);
  });

  it('builds font stacks for ids and typed family names', () => {
    expect(fontStack('jetbrains')).toBe(`'JetBrains Mono', ui-monospace, monospace, ${SCRIPT_FALLBACKS}`);
    expect(fontStack('switzer')).toBe(`'Switzer', system-ui, sans-serif, ${SCRIPT_FALLBACKS}`);
    expect(fontStack('Cascadia Code')).toBe(`"Cascadia Code", system-ui, sans-serif, ${SCRIPT_FALLBACKS}`);
    // A typed name cannot close the quoted family and inject more CSS.
    expect(fontStack('x", serif; color: red')).toBe(`"x, serif; color: red", system-ui, sans-serif, ${SCRIPT_FALLBACKS}`);
  });

  // The script families follow the generic family: Latin text keeps the generic family's face
  // when the named fonts are missing, and only the scripts it lacks fall through to Noto.
  it('ends every stack with families for CJK, Arabic, Hebrew, Devanagari and emoji after its generic family', () => {
    const scripts = ['Noto Sans CJK JP', 'Noto Sans Arabic', 'Noto Sans Hebrew', 'Noto Sans Devanagari', 'Noto Color Emoji'];
    for (const font of INTERFACE_FONTS) {
      const families = font.stack.split(',').map((f) => f.trim().replace(/^['"]|['"]$/g, ''));
      expect(families.slice(-scripts.length), font.id).toEqual(scripts);
      expect(families.at(-scripts.length - 1), font.id).toMatch(/^(serif|sans-serif|monospace)$/);
    }
  });
});

describe('theme application', () => {
  beforeEach(() => {
    localStorage.clear();
    document.documentElement.removeAttribute('style');
  });

  it('derives accent hover from a custom primary by the theme mode', () => {
    const props = (id: string) =>
      Object.fromEntries(themeProperties(themeById(id), { ...DEFAULT_SETTINGS, themeId: id, customPrimary: '#0066F1' }));
    expect(props('paperlark-paper')['--copper-hi']).toBe('#004dd8');
    expect(props('paperlark-night')['--copper-hi']).toBe('#1a80ff');
    expect(props('paperlark-night')['--copper-hi-rgb']).toBe('26 128 255');
  });

  it('writes properties, rgb twins, the mode and the last ink', () => {
    applyTheme({ ...DEFAULT_SETTINGS, themeId: 'slate-amber', contrast: 'high', fontSizePx: 18, customSecondary: '#112233' });
    const root = document.documentElement;
    const get = (name: string) => root.style.getPropertyValue(name);
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(get('--ink')).toBe('#1E232A');
    expect(get('--ink-rgb')).toBe('30 35 42');
    expect(get('--reader-text')).toBe('#E8EAED');
    expect(get('--copper-hi')).toBe('#ECB874');
    expect(get('--accent-2')).toBe('#112233');
    expect(get('--chrome-line')).toBe('#2B333E');
    expect(get('--chrome-line-rgb')).toBe('');
    expect(get('--line-rgb')).toBe('');
    expect(get('--doc-size')).toBe('18px');
    expect(get('--doc-fg')).toBe('#E8EAED');
    expect(get('--app-font')).toBe(`'Spline Sans Mono', ui-monospace, monospace, ${SCRIPT_FALLBACKS}`);
    expect(localStorage.getItem('pk.lastInk')).toBe('#1E232A');
  });
});

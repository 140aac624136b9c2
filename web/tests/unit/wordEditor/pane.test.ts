import { describe, expect, it } from 'vitest';
import { guardCheck } from '../../../src/renderers/docx/guard';
import { docxThemeVariables, hexToHsl } from '../../../src/renderers/docx/theme';
import { sizeLabel, zoomStep } from '../../../src/renderers/docx/WordToolbar';

describe('Word pane theme', () => {
  it.each([
    ['#000000', '0.0 0.0% 0.0%'],
    ['FFFFFF', '0.0 0.0% 100.0%'],
    ['#2F6FEB', '219.6 82.5% 55.3%'],
    ['#E5484D', '358.1 75.1% 59.0%'],
    ['#1a2030', '223.6 29.7% 14.5%'],
    ['#fff', '0 0% 0%'],
    ['blue', '0 0% 0%'],
  ])('HSL of %s is %s', (hex, hsl) => expect(hexToHsl(hex)).toBe(hsl));

  const theme = { panel: '#1A2030', paper: '#F4EFE7', panel2: '#2D3037', line: '#3A4150', muted: '#A39A91', muted2: '#9E9790', ink: '#111722', primary: '#4C8DFF' };
  it.each<['dark' | 'light', string, string]>([
    ['dark', '--doc-bg-hover', '#3a3d44'],
    ['light', '--doc-bg-hover', '#20232a'],
    ['dark', '--doc-border-dark', '#545b6a'],
    ['light', '--doc-border-dark', '#1b2231'],
    ['dark', '--doc-border-light', '#2d3443'],
    ['dark', '--doc-primary-light', '#003bad'],
    ['light', '--doc-primary-light', '#a3e4ff'],
    ['dark', '--primary-foreground', '218.8 33.3% 10.0%'],
    ['light', '--primary-foreground', '36.9 37.1% 93.1%'],
    ['dark', '--doc-error', '#F0686C'],
    ['light', '--doc-warning-bg', '#FBF1E0'],
  ])('%s mode sets %s to %s', (mode, name, value) => {
    expect(new Map(docxThemeVariables({ ...theme, mode })).get(name)).toBe(value);
  });

  it('takes the custom primary colour over the theme primary', () => {
    const vars = new Map(docxThemeVariables({ ...theme, mode: 'dark', customPrimary: '#C2398A' }));
    expect(vars.get('--doc-primary')).toBe('#C2398A');
    expect(vars.get('--doc-link')).toBe('#C2398A');
  });
});

describe('Word toolbar arithmetic', () => {
  it.each([[22, '11'], [21, '11'], [24, '12'], [undefined, 'Size']])('size %s half-points shows %s', (half, label) => expect(sizeLabel(half)).toBe(label));
  it.each([[1, 0.1, 1.1], [1.95, 0.1, 2], [2, 0.1, 2], [0.55, -0.1, 0.5], [0.5, -0.1, 0.5], [0.7, 0.1, 0.8]])('zoom %s %s gives %s', (z, d, out) => expect(zoomStep(z, d)).toBe(out));
});

describe('blank-page guard', () => {
  it.each<[string, number, string, string]>([
    ['', 0, '', 'stop'],
    ['  \n ', 3, '', 'stop'],
    ['软件包说明', 0, '', 'fallback'],
    ['软件包说明', 1, '说明', 'fallback'],
    ['软件包说明', 1, '软件包说明', 'stop'],
    ['Names: 太郎 and Ana', 1, 'Names:  and Ana', 'fallback'],
    ['Hello', 2, '', 'fallback'],
    ['Hello', 2, 'Hello', 'stop'],
    ['Hello', 0, '', 'wait'],
  ])('%j with %d pages showing %j → %s', (text, pages, shown, verdict) => expect(guardCheck(text, pages, shown)).toBe(verdict));
});

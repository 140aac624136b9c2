import { describe, expect, it } from 'vitest';
import { pageRules } from '../../src/model/controller/printLayer';
import { progressText } from '../../src/model/controller/printProgress';
import { MIN_PRINT_DPI, pixelSize, printOrder, printScale, PRINT_DPI, PRINT_PIXEL_BUDGET, sheetSize } from '../../src/renderers/pdf/printSheets';
import { MAX_CANVAS_PIXELS } from '../../src/renderers/pdf/viewMath';

describe('PDF print sheets', () => {
  it('prints every page once, first to last, and nothing for an empty or broken count', () => {
    expect(printOrder(4)).toEqual([1, 2, 3, 4]);
    for (const count of [0, -3, Number.NaN, Number.POSITIVE_INFINITY]) expect(printOrder(count)).toEqual([]);
    expect(printOrder(2.7)).toEqual([1, 2]);
  });

  it.each([
    // [viewport at zoom 1 (the page's own rotation applied), sheet in points]
    [612, 792, { widthPt: 612, heightPt: 792 }],
    [792, 612, { widthPt: 792, heightPt: 612 }], // a page turned a quarter by the file prints landscape
    [595.2756, 841.8898, { widthPt: 595.28, heightPt: 841.89 }],
    [0.2, 0, { widthPt: 1, heightPt: 1 }],
  ])('a %s × %s page prints on a sheet of its size', (w, h, sheet) => {
    expect(sheetSize(w, h)).toEqual(sheet);
  });

  it('draws at 150 dpi, and below it only where the page would pass the pixel cap', () => {
    const letter = { widthPt: 612, heightPt: 792 };
    expect(printScale(letter)).toBeCloseTo(PRINT_DPI / 72, 10);
    expect(pixelSize(letter, printScale(letter))).toEqual({ width: 1275, height: 1650 });
    // A0 poster: 2384 × 3370 pt would be 33 million pixels at 150 dpi.
    const poster = { widthPt: 2384, heightPt: 3370 };
    const pixels = pixelSize(poster, printScale(poster));
    expect(pixels.width * pixels.height).toBeLessThanOrEqual(MAX_CANVAS_PIXELS);
    expect(pixels.width * pixels.height).toBeGreaterThan(MAX_CANVAS_PIXELS * 0.99);
    expect(pixels.width / pixels.height).toBeCloseTo(2384 / 3370, 3);
    expect(pixelSize({ widthPt: 0.1, heightPt: 0.1 }, 1)).toEqual({ width: 1, height: 1 });
  });

  it.each([
    // [pages of Letter size, dpi]: 150 dpi while the whole print fits the budget, then less, never under 72
    [1, PRINT_DPI],
    [190, PRINT_DPI],
    [400, 72 * Math.sqrt(PRINT_PIXEL_BUDGET / 400 / (612 * 792))],
    [1000, MIN_PRINT_DPI],
  ])('a print of %s Letter pages is drawn at %s dpi', (pages, dpi) => {
    const letter = { widthPt: 612, heightPt: 792 };
    expect(printScale(letter, pages) * 72).toBeCloseTo(dpi, 6);
    if (dpi > MIN_PRINT_DPI) {
      const { width, height } = pixelSize(letter, printScale(letter, pages));
      expect(width * height * pages).toBeLessThanOrEqual(PRINT_PIXEL_BUDGET);
    }
  });

  it('gives each distinct sheet size one named page rule, reused by the sheets of that size', () => {
    const rules = pageRules([
      { widthPt: 612, heightPt: 792 },
      { widthPt: 792, heightPt: 612 },
      { widthPt: 612, heightPt: 792 },
      { widthPt: 612.004, heightPt: 792.001 }, // the same size to a hundredth of a point
      { widthPt: 595.28, heightPt: 841.89 },
    ]);
    expect(rules.names).toEqual(['pk-sheet-1', 'pk-sheet-2', 'pk-sheet-1', 'pk-sheet-1', 'pk-sheet-3']);
    expect(rules.css.split('\n')).toEqual([
      '@page pk-sheet-1 { size: 612pt 792pt; margin: 0; }',
      '@page pk-sheet-2 { size: 792pt 612pt; margin: 0; }',
      '@page pk-sheet-3 { size: 595.28pt 841.89pt; margin: 0; }',
    ]);
    expect(pageRules([])).toEqual({ names: [], css: '' });
  });

  it('counts the page being drawn, never past the last', () => {
    expect(progressText({ done: 0, total: 36 })).toBe('Page 1 of 36');
    expect(progressText({ done: 35, total: 36 })).toBe('Page 36 of 36');
    expect(progressText({ done: 36, total: 36 })).toBe('Page 36 of 36');
    expect(progressText({ done: 0, total: 0 })).toBe('');
  });
});

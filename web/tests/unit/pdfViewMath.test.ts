import { describe, expect, it } from 'vitest';
import { totalOfContentRange } from '../../src/renderers/pdf/rangeSource';
import { fitZoom, initialViewOf, outputScale, stepZoom, turn, typedPage, typedZoom } from '../../src/renderers/pdf/viewMath';

describe('PDF viewer arithmetic', () => {
  it.each([
    [4.95, 0.15, 5],
    [0.3, -0.15, 0.25],
    [1, 0.15, 1.15],
    [1.15, -0.15, 1],
    [0.7, 0.1, 0.8],
    [5, 0.1, 5],
  ])('zoom %s stepped by %s gives %s', (zoom, step, expected) => {
    expect(stepZoom(zoom, step)).toBe(expected);
  });

  it.each([
    ['20', 0.25],
    ['900', 5],
    ['150', 1.5],
    [' 75 ', 0.75],
    ['110.6', 1.1],
    ['many', null],
    ['', null],
  ])('typed zoom %j gives %s', (text, expected) => {
    expect(typedZoom(text)).toBe(expected);
  });

  it.each([
    ['0', 40, null],
    ['41', 40, null],
    ['x', 40, null],
    ['', 40, null],
    ['12', 40, 12],
    ['40', 40, 40],
    // Before the page count is known any page from 1 on is accepted.
    ['300', 0, 300],
  ])('typed page %j of %s gives %s', (text, count, expected) => {
    expect(typedPage(text, count)).toBe(expected);
  });

  // A letter page (612 × 792 points) in an area of 1048 × 840 CSS pixels: 48 px stay free.
  it.each([
    ['width', 0, 1000 / 612],
    ['width', 90, 1000 / 792],
    ['width', 180, 1000 / 612],
    ['width', 270, 1000 / 792],
    ['page', 0, 792 / 792],
    ['page', 90, Math.min(1000 / 792, 792 / 612)],
  ] as const)('fit %s at rotation %s', (mode, rotation, expected) => {
    expect(fitZoom(mode, { w: 1048, h: 840 }, { w: 612, h: 792 }, rotation)).toBeCloseTo(expected, 6);
  });

  it('clamps fitted zooms and turns by quarters', () => {
    expect(fitZoom('width', { w: 60, h: 60 }, { w: 612, h: 792 }, 0)).toBe(0.25);
    expect(fitZoom('width', { w: 9000, h: 900 }, { w: 100, h: 100 }, 0)).toBe(5);
    expect([turn(0, -90), turn(270, 90), turn(90, 90)]).toEqual([270, 0, 180]);
  });

  it('caps the canvas at 16 million device pixels', () => {
    expect(outputScale(800, 1000, 2)).toBe(2);
    expect(outputScale(800, 1000, undefined)).toBe(1);
    expect(outputScale(800, 1000, 0.01)).toBe(0.1);
    const scale = outputScale(4000, 5000, 2);
    expect(4000 * scale * 5000 * scale).toBeLessThanOrEqual(16_000_000 + 1);
  });

  it.each([
    [undefined, { zoom: null, fit: 'width', rotation: 0, page: 1 }],
    [{ page: 12, scale: 1.5, fit: null, rotation: 0 }, { zoom: 1.5, fit: null, rotation: 0, page: 12 }],
    [{ page: 3, scale: 3, fit: 'page', rotation: -90 }, { zoom: null, fit: 'page', rotation: 270, page: 3 }],
    [{ scale: 40, rotation: 45 }, { zoom: 5, fit: null, rotation: 0, page: 1 }],
  ])('stored view %j starts as %j', (stored, expected) => {
    expect(initialViewOf(stored)).toEqual(expected);
  });

  it('reads the length of a ranged answer', () => {
    expect(totalOfContentRange('bytes 0-65535/262961')).toBe(262961);
    expect(totalOfContentRange('bytes 0-9/*')).toBe(null);
    expect(totalOfContentRange(null)).toBe(null);
  });
});

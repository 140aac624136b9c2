import { describe, expect, it } from 'vitest';
import { DEFAULT_ADJUSTMENTS, type Adjustments } from '../../../src/renderers/image/editRecord';
import { boxSizes, filterPixels } from '../../../src/renderers/image/pixelFilter';

const adjust = (patch: Partial<Adjustments>): Adjustments => ({ ...DEFAULT_ADJUSTMENTS, ...patch });
const pixel = (rgb: [number, number, number], a: Partial<Adjustments>) => {
  const data = new Uint8ClampedArray([...rgb, 255]);
  filterPixels(data, 1, 1, adjust(a));
  return Array.from(data.slice(0, 3));
};

describe('the colour filter on pixels', () => {
  it.each([
    [[200, 100, 50], {}, [200, 100, 50]],
    [[200, 100, 50], { brightness: 50 }, [100, 50, 25]],
    [[200, 100, 50], { brightness: 200 }, [255, 200, 100]],
    [[200, 100, 50], { contrast: 0 }, [128, 128, 128]],
    [[255, 0, 0], { grayscale: 100 }, [54, 54, 54]],
    [[255, 255, 255], { sepia: 100 }, [255, 255, 239]],
    [[255, 0, 0], { saturation: 0 }, [54, 54, 54]],
    [[255, 0, 0], { hue: 360 }, [255, 0, 0]],
    [[255, 0, 0], { hue: 120 }, [0, 113, 0]],
    // Each step is clamped before the next: brightened white stays white under contrast.
    [[255, 255, 255], { brightness: 200, contrast: 50 }, [191, 191, 191]],
  ] as const)('%o with %o gives %o', (rgb, a, out) => {
    expect(pixel([...rgb] as [number, number, number], a)).toEqual(out);
  });

  it('blurs with three box passes near the Gaussian, keeping the flat inside and fading the edges', () => {
    expect(boxSizes(2)).toEqual([3, 3, 5]);
    const width = 40;
    const height = 40;
    const data = new Uint8ClampedArray(width * height * 4).fill(200);
    filterPixels(data, width, height, adjust({ blur: 2 }));
    const at = (x: number, y: number) => Array.from(data.slice((y * width + x) * 4, (y * width + x) * 4 + 4));
    expect(at(20, 20)).toEqual([200, 200, 200, 200]);
    expect(at(0, 0)[3]).toBeLessThan(120);
    expect(at(0, 0)[0]).toBeGreaterThan(190);
  });
});

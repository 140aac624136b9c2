/// Runs the pixel colour filter off the page's thread; the pixels travel both ways as transfers.
import type { Adjustments } from './editRecord';
import { filterPixels } from './pixelFilter';

self.onmessage = (event: MessageEvent<{ buffer: ArrayBuffer; width: number; height: number; adjust: Adjustments }>) => {
  const { buffer, width, height, adjust } = event.data;
  filterPixels(new Uint8ClampedArray(buffer), width, height, adjust);
  (self as unknown as Worker).postMessage(buffer, [buffer]);
};

import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { useChromiumAndServer } from './server';

const env = useChromiumAndServer();
const CONVERT = '/usr/bin/convert';
let dir = '';

// Real pictures from ImageMagick's built-in images, in the formats the viewer meets.
beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), 'pk-images-'));
  const make = (...args: string[]) => execFileSync(CONVERT, args);
  make('rose:', join(dir, 'rose.jpg'));
  make('rose:', join(dir, 'rose.gif'));
  make('logo:', join(dir, 'logo.png'));
  make('wizard:', join(dir, 'wizard.webp'));
  make('-size', '6000x4000', 'plasma:fractal', '-blur', '0x3', '-quality', '85', join(dir, 'photo.jpg'));
});
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const TYPES: Record<string, string> = { '.jpg': 'image/jpeg', '.png': 'image/png', '.webp': 'image/webp', '.gif': 'image/gif' };
const FOLDER = 'D:\\Paperlark QA\\photos\\';

async function open(name: string, { picture = true } = {}): Promise<{ page: Page; errors: string[]; close: () => Promise<void> }> {
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.route('**/qa/images/**', (route) => {
    const file = join(dir, decodeURIComponent(new URL(route.request().url()).pathname.split('/').pop()!));
    return existsSync(file) ? route.fulfill({ body: readFileSync(file), contentType: TYPES[extname(file)] }) : route.fulfill({ status: 404, body: '' });
  });
  await page.goto(`${env.server.origin}/?qa`);
  await page.waitForFunction(() => 'pkQaOpen' in window);
  await page.evaluate((path) => (window as unknown as { pkQaOpen: (p: string) => Promise<boolean> }).pkQaOpen(path), FOLDER + name);
  if (!picture) return { page, errors, close: () => context.close() };
  await page.locator('#pk-main-content [data-pk-image-stage] img').waitFor();
  await expect.poll(() => page.locator('#pk-main-content [data-pk-image-stage] img').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
  return { page, errors, close: () => context.close() };
}

const viewer = (page: Page) => page.locator('#pk-main-content [data-pk-image-viewer]');
const button = (page: Page, name: string) => viewer(page).getByRole('button', { name, exact: true });
const badge = (page: Page) => viewer(page).locator('[data-pk-image-size]').innerText();
const zoomPercent = (page: Page) => viewer(page).getByLabel('Zoom percent').inputValue();

/** The bytes the QA host was asked to write for a path. */
async function written(page: Page, path: string): Promise<number[] | null> {
  return page.evaluate((p) => {
    const bytes = (window as unknown as { pkQaWritten?: Record<string, Uint8Array> }).pkQaWritten?.[p];
    return bytes ? Array.from(bytes) : null;
  }, path);
}

interface Pixels {
  width: number;
  height: number;
  data: number[];
}

/** Decodes an encoded picture in the page and returns its RGBA pixels. */
async function decode(page: Page, bytes: number[] | Buffer, mime: string): Promise<Pixels> {
  return page.evaluate(
    async ({ data, type }) => {
      const bitmap = await createImageBitmap(new Blob([new Uint8Array(data)], { type }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext('2d')!;
      ctx.drawImage(bitmap, 0, 0);
      return { width: bitmap.width, height: bitmap.height, data: Array.from(ctx.getImageData(0, 0, bitmap.width, bitmap.height).data) };
    },
    { data: Array.from(bytes), type: mime },
  );
}

/** The on-screen stage as pixels (its bounding box, which a turned stage fills exactly). */
async function stageShot(page: Page): Promise<Pixels> {
  const box = (await viewer(page).locator('[data-pk-image-stage]').boundingBox())!;
  const shot = await page.screenshot({ clip: { x: Math.round(box.x), y: Math.round(box.y), width: Math.round(box.width), height: Math.round(box.height) } });
  return decode(page, shot, 'image/png');
}

const at = (p: Pixels, fx: number, fy: number) => {
  const x = Math.min(p.width - 1, Math.floor(fx * p.width));
  const y = Math.min(p.height - 1, Math.floor(fy * p.height));
  const i = (y * p.width + x) * 4;
  return p.data.slice(i, i + 3);
};

/** Share of grid points where the two pictures agree (each channel within `tolerance`). */
function agreement(a: Pixels, b: Pixels, tolerance = 48): number {
  let same = 0;
  let total = 0;
  for (let gy = 1; gy < 12; gy++) {
    for (let gx = 1; gx < 12; gx++) {
      const pa = at(a, gx / 12, gy / 12);
      const pb = at(b, gx / 12, gy / 12);
      total++;
      if (pa.every((v, i) => Math.abs(v - pb[i]!) <= tolerance)) same++;
    }
  }
  return same / total;
}

/** The picture mirrored left to right. */
function mirrored(p: Pixels): Pixels {
  const data = p.data.slice();
  for (let y = 0; y < p.height; y++) {
    for (let x = 0; x < p.width; x++) {
      const from = (y * p.width + (p.width - 1 - x)) * 4;
      const to = (y * p.width + x) * 4;
      for (let c = 0; c < 4; c++) data[to + c] = p.data[from + c]!;
    }
  }
  return { ...p, data };
}

/** The centre of the strongly green pixels (the captions' colour, which the pictures lack), as
 *  fractions of the picture (null when none). */
function captionCentre(p: Pixels): { x: number; y: number } | null {
  let sx = 0;
  let sy = 0;
  let n = 0;
  for (let y = 0; y < p.height; y++) {
    for (let x = 0; x < p.width; x++) {
      const i = (y * p.width + x) * 4;
      if (p.data[i]! < 90 && p.data[i + 1]! > 170 && p.data[i + 2]! < 90) {
        sx += x;
        sy += y;
        n++;
      }
    }
  }
  return n > 20 ? { x: sx / n / p.width, y: sy / n / p.height } : null;
}

describe('image viewer', () => {
  it('shows JPEG, PNG, WebP and GIF pictures fitted, never enlarged, and a 6000 × 4000 photo fitted down', async () => {
    for (const [name, size] of [
      ['rose.jpg', '70 × 46'],
      ['logo.png', '640 × 480'],
      ['wizard.webp', '480 × 640'],
      ['rose.gif', '70 × 46'],
    ] as const) {
      const { page, errors, close } = await open(name);
      await expect.poll(() => badge(page)).toBe(size);
      expect(await zoomPercent(page)).toBe('100');
      expect(await viewer(page).getByRole('img', { name }).count()).toBe(1);
      expect(errors).toEqual([]);
      await close();
    }
    const { page, errors, close } = await open('photo.jpg');
    await expect.poll(() => badge(page)).toBe('6000 × 4000');
    const frame = (await viewer(page).locator('[data-pk-image-frame]').boundingBox())!;
    const stage = (await viewer(page).locator('[data-pk-image-stage]').boundingBox())!;
    // Fitted: the whole photo inside the frame, touching it on one axis.
    expect(stage.width).toBeLessThanOrEqual(frame.width + 1);
    expect(stage.height).toBeLessThanOrEqual(frame.height + 1);
    expect(Math.max(stage.width / frame.width, stage.height / frame.height)).toBeGreaterThan(0.98);
    expect(Number(await zoomPercent(page))).toBe(Math.round(Math.min(frame.width / 6000, frame.height / 4000) * 100));
    // The wheel zooms about the pointer: the photo point under it stays put.
    const px = frame.x + frame.width * 0.3;
    const py = frame.y + frame.height * 0.4;
    const before = await viewer(page).locator('[data-pk-image-stage]').boundingBox();
    await page.mouse.move(px, py);
    await page.mouse.wheel(0, -300);
    await expect.poll(async () => Number(await zoomPercent(page))).toBeGreaterThan(Number(Math.round(Math.min(frame.width / 6000, frame.height / 4000) * 100)));
    const after = (await viewer(page).locator('[data-pk-image-stage]').boundingBox())!;
    const fx = (px - before!.x) / before!.width;
    const fy = (py - before!.y) / before!.height;
    expect(Math.abs(after.x + fx * after.width - px)).toBeLessThan(2);
    expect(Math.abs(after.y + fy * after.height - py)).toBeLessThan(2);
    expect(errors).toEqual([]);
    await close();
  });

  it('says so when a picture cannot be decoded, and keeps the tools off', async () => {
    writeFileSync(join(dir, 'broken.png'), 'this is not a picture\n');
    const { page, close } = await open('broken.png', { picture: false });
    await expect.poll(() => viewer(page).getByRole('alert').innerText()).toBe("This image can't be shown: its data could not be decoded.");
    expect(await button(page, 'Rotate right').isDisabled()).toBe(true);
    expect(await viewer(page).locator('[data-pk-image-size]').count()).toBe(0);
    await close();
  });

  it('saves what the stage shows: crop, turn, flip, adjust and a green caption, exported at sample points', async () => {
    const { page, errors, close } = await open('logo.png');
    await button(page, 'crop').click();
    await viewer(page).getByLabel('aspect').selectOption({ label: '4:3' });
    await button(page, 'apply').click();
    await expect.poll(() => badge(page)).toBe('525 × 394');
    await button(page, 'Rotate right').click();
    await button(page, 'Flip horizontal').click();
    await button(page, 'adjust').click();
    await viewer(page).getByLabel('sepia').fill('60');
    await viewer(page).getByLabel('hue').fill('40');
    await button(page, 'text').click();
    await viewer(page).getByLabel('Text', { exact: true }).fill('CAPTION');
    await viewer(page).getByLabel('Text color').fill('#00ff00');
    await viewer(page).getByLabel('Text size').fill('80');
    await viewer(page).getByLabel('Text size').press('Enter');
    // Put the caption off centre so that a wrong mirror shows.
    await page.waitForTimeout(300);
    await button(page, 'text').click();
    await expect.poll(() => page.locator('[data-pk-statusbar]').innerText()).toContain('unsaved');
    await page.mouse.move(5, 5);
    await page.waitForTimeout(300);
    const screen = await stageShot(page);

    await page.keyboard.press('Control+s');
    await expect.poll(() => written(page, FOLDER + 'logo.png'), { timeout: 15000 }).not.toBeNull();
    const bytes = (await written(page, FOLDER + 'logo.png'))!;
    expect(bytes.slice(0, 4)).toEqual([0x89, 0x50, 0x4e, 0x47]);
    const saved = await decode(page, bytes, 'image/png');
    // Turned a quarter: the 525 × 394 crop is saved upright as 394 × 525.
    expect([saved.width, saved.height]).toEqual([394, 525]);
    expect(agreement(screen, saved)).toBeGreaterThan(0.9);
    // The comparison tells a mirror apart.
    expect(agreement(screen, mirrored(saved))).toBeLessThan(0.8);
    const onScreen = captionCentre(screen);
    const inFile = captionCentre(saved);
    expect(onScreen).not.toBeNull();
    expect(inFile).not.toBeNull();
    expect(Math.abs(onScreen!.x - inFile!.x)).toBeLessThan(0.04);
    expect(Math.abs(onScreen!.y - inFile!.y)).toBeLessThan(0.04);
    await expect.poll(() => page.locator('[data-pk-statusbar]').innerText()).not.toContain('unsaved');
    expect(errors).toEqual([]);
    await close();
  });

  it('drags a caption on a turned, mirrored stage where the pointer goes, and saves it there', async () => {
    const { page, errors, close } = await open('logo.png');
    await button(page, 'Rotate right').click();
    await button(page, 'Flip horizontal').click();
    await button(page, 'text').click();
    await viewer(page).getByLabel('Text', { exact: true }).fill('MOVE');
    await viewer(page).getByLabel('Text color').fill('#00ff00');
    await page.waitForTimeout(300);
    const box = (await viewer(page).locator('[data-pk-image-stage]').boundingBox())!;
    const start = captionCentre(await stageShot(page))!;
    const from = { x: box.x + start.x * box.width, y: box.y + start.y * box.height };
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 80, from.y + 40, { steps: 8 });
    await page.mouse.up();
    await page.waitForTimeout(200);
    await button(page, 'text').click();
    await page.mouse.move(5, 5);
    await page.waitForTimeout(300);
    const moved = captionCentre(await stageShot(page))!;
    expect(Math.abs((moved.x - start.x) * box.width - 80)).toBeLessThan(4);
    expect(Math.abs((moved.y - start.y) * box.height - 40)).toBeLessThan(4);
    await page.keyboard.press('Control+s');
    await expect.poll(() => written(page, FOLDER + 'logo.png'), { timeout: 15000 }).not.toBeNull();
    const saved = captionCentre(await decode(page, (await written(page, FOLDER + 'logo.png'))!, 'image/png'))!;
    expect(Math.abs(saved.x - moved.x)).toBeLessThan(0.02);
    expect(Math.abs(saved.y - moved.y)).toBeLessThan(0.02);
    expect(errors).toEqual([]);
    await close();
  });

  it('undoes and redoes across tools, and a new edit clears redo', async () => {
    const { page, errors, close } = await open('wizard.webp');
    const transform = () => viewer(page).locator('[data-pk-image-stage]').evaluate((el: HTMLElement) => el.style.transform);
    await button(page, 'crop').click();
    await viewer(page).getByLabel('aspect').selectOption({ label: '1:1' });
    await button(page, 'apply').click();
    await expect.poll(() => badge(page)).toBe('394 × 394');
    await button(page, 'Rotate right').click();
    await button(page, 'Flip vertical').click();
    await button(page, 'adjust').click();
    await viewer(page).getByLabel('gray').fill('100');
    await button(page, 'adjust').click();
    const filter = () => viewer(page).locator('[data-pk-image-stage] img').evaluate((img: HTMLElement) => img.style.filter);
    expect(await filter()).toContain('grayscale(100%)');
    expect(await transform()).toContain('rotate(90deg)');

    for (let i = 0; i < 4; i++) await button(page, 'undo').click();
    expect(await button(page, 'undo').isDisabled()).toBe(true);
    expect(await badge(page)).toBe('480 × 640');
    expect(await transform()).toContain('rotate(0deg)');
    expect(await transform()).toContain('scale(1, 1)');
    expect(await filter()).toContain('grayscale(0%)');

    await button(page, 'redo').click();
    await button(page, 'redo').click();
    expect(await badge(page)).toBe('394 × 394');
    expect(await transform()).toContain('rotate(90deg)');
    expect(await button(page, 'redo').isDisabled()).toBe(false);
    await button(page, 'Flip horizontal').click();
    expect(await button(page, 'redo').isDisabled()).toBe(true);
    expect(await button(page, 'Flip horizontal').getAttribute('aria-pressed')).toBe('true');

    // Reset asks first; declining changes nothing, accepting returns to the picture as it is.
    page.once('dialog', (dialog) => void dialog.dismiss());
    await button(page, 'reset').click();
    expect(await badge(page)).toBe('394 × 394');
    page.once('dialog', (dialog) => {
      expect(dialog.message()).toBe('Reset all image edits?');
      void dialog.accept();
    });
    await button(page, 'reset').click();
    await expect.poll(() => badge(page)).toBe('480 × 640');
    expect(await button(page, 'undo').isDisabled()).toBe(false);
    expect(errors).toEqual([]);
    await close();
  });

  it('closing an edited picture asks to save, and Save writes it before the tab closes', async () => {
    const { page, errors, close } = await open('logo.png');
    await button(page, 'Rotate right').click();
    await page.getByRole('button', { name: 'Close logo', exact: true }).click();
    const dialog = page.getByRole('alertdialog');
    await expect.poll(() => dialog.innerText()).toContain('“logo” has unsaved changes. Save before closing?');
    await dialog.getByRole('button', { name: 'Save', exact: true }).click();
    await expect.poll(() => written(page, FOLDER + 'logo.png'), { timeout: 15000 }).not.toBeNull();
    const bytes = (await written(page, FOLDER + 'logo.png'))!;
    const saved = await decode(page, bytes, 'image/png');
    // logo: is 640 × 480; turned a quarter it is saved 480 × 640.
    expect([saved.width, saved.height]).toEqual([480, 640]);
    await expect.poll(() => page.locator('.pk-open-row').count()).toBe(0);
    expect(errors).toEqual([]);
    await close();
  });

  it('refuses an export above 50 million pixels and proposes a PNG copy for a GIF', async () => {
    const big = await open('photo.jpg');
    // A crop rectangle dragged on the zoomed-out stage moves by the distance on screen over the zoom.
    const zoom = Number(await zoomPercent(big.page)) / 100;
    await button(big.page, 'crop').click();
    const selection = (await viewer(big.page).locator('.ReactCrop__crop-selection').boundingBox())!;
    await big.page.mouse.move(selection.x + selection.width / 2, selection.y + selection.height / 2);
    await big.page.mouse.down();
    await big.page.mouse.move(selection.x + selection.width / 2 + 30, selection.y + selection.height / 2 + 20, { steps: 5 });
    await big.page.mouse.up();
    await button(big.page, 'apply').click();
    await expect.poll(() => badge(big.page)).toBe('4920 × 3280');
    const left = await viewer(big.page).locator('[data-pk-image-stage] img').evaluate((img: HTMLElement) => parseFloat(img.style.left));
    const top = await viewer(big.page).locator('[data-pk-image-stage] img').evaluate((img: HTMLElement) => parseFloat(img.style.top));
    expect(Math.abs(-left - (540 + 30 / zoom))).toBeLessThan(2 / zoom + 2);
    expect(Math.abs(-top - (360 + 20 / zoom))).toBeLessThan(2 / zoom + 2);
    await button(big.page, 'size').click();
    await viewer(big.page).getByLabel('Export size').selectOption('percent');
    await viewer(big.page).getByLabel('Export percent').fill('800');
    await viewer(big.page).getByLabel('Export percent').press('Enter');
    await button(big.page, 'Rotate right').click();
    await big.page.keyboard.press('Control+s');
    await expect.poll(() => big.page.getByRole('alertdialog').innerText()).toContain(`image export is too large (${(4920 * 8 * 3280 * 8).toLocaleString('en-US')} pixels)`);
    expect(await written(big.page, FOLDER + 'photo.jpg')).toBeNull();
    await big.close();

    const gif = await open('rose.gif');
    await button(gif.page, 'Flip vertical').click();
    await gif.page.keyboard.press('Control+s');
    await expect.poll(() => written(gif.page, 'D:\\Paperlark QA\\rose-edited.png'), { timeout: 15000 }).not.toBeNull();
    const bytes = (await written(gif.page, 'D:\\Paperlark QA\\rose-edited.png'))!;
    expect(bytes.slice(0, 4)).toEqual([0x89, 0x50, 0x4e, 0x47]);
    // The tab became the copy.
    await expect.poll(() => gif.page.locator('.pk-open-row').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-pk-path')))).toEqual(['D:\\Paperlark QA\\rose-edited.png']);
    expect(gif.errors).toEqual([]);
    await gif.close();
  });
});

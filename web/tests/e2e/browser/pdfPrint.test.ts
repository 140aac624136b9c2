/// Printing a PDF as the shell prints it: the pages drawn with pdf.js into the print layer, one
/// sheet per page at the page's size, in order; what Chromium puts on paper from that layer (its
/// PDF of the print media) is compared with the manual itself.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildPdfHarness } from './fixtures/pdf-harness/build';
import { makePdfFolder, PASSWORD, servePdfs, type PdfFolder, type PdfServer } from './pdfFiles';
import { launchChromium } from './server';

let folder: PdfFolder;
let server: PdfServer;
let browser: Browser;
let scratch: string;

beforeAll(async () => {
  folder = makePdfFolder();
  server = await servePdfs(await buildPdfHarness(), folder);
  browser = await launchChromium();
  scratch = mkdtempSync(join(tmpdir(), 'pk-pdf-print-'));
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  folder?.remove();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

/** Page sizes in points, as poppler reads them. */
function pageSizes(file: string): Array<[number, number]> {
  const info = execFileSync('pdfinfo', ['-f', '1', '-l', '100000', file], { encoding: 'utf8' });
  return [...info.matchAll(/^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts/gm)].map((m) => [Number(m[1]), Number(m[2])]);
}

/** How unlike two pages look (ImageMagick's normalised RMSE of 30 dpi greyscale renderings). */
function difference(a: string, pageA: number, b: string, pageB: number): number {
  const render = (file: string, page: number, out: string) =>
    execFileSync('pdftoppm', ['-r', '30', '-gray', '-f', String(page), '-l', String(page), '-singlefile', '-png', file, join(scratch, out)]);
  render(a, pageA, 'a');
  render(b, pageB, 'b');
  const result = execFileSync('/usr/bin/convert', ['(', join(scratch, 'a.png'), '-resize', '200x260!', '-blur', '0x3', ')', '(', join(scratch, 'b.png'), '-resize', '200x260!', '-blur', '0x3', ')', '-compose', 'difference', '-composite', '-format', '%[fx:mean]', 'info:'], {
    encoding: 'utf8',
  });
  return Number(result);
}

async function harness(): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1100, height: 800 } });
  const page = await context.newPage();
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => 'pkHarness' in window);
  return page;
}

const startPrint = (page: Page, url: string) => page.evaluate((u) => void (window as any).pkHarness.print(u), url);
const printCalls = (page: Page) => page.evaluate(() => (window as any).pkHarness.printing.calls as number);
const notices = (page: Page) => page.evaluate(() => (window as any).pkHarness.printing.notices as string[]);

describe('printing a PDF', () => {
  it('puts every page of a real manual on its own sheet at its size, in order, and frees the sheets after the print', async () => {
    const page = await harness();
    const url = server.url('tasn1');
    await page.evaluate((u) => (window as any).pkHarness.open(u), url);
    await page.locator('.pk-pdf-page[data-page="1"] .textLayer').first().waitFor({ timeout: 20_000 });
    await startPrint(page, url);
    // The sheets are ready when the host's print operation is asked for.
    await expect.poll(() => printCalls(page), { timeout: 60_000 }).toBe(1);
    const layer = await page.evaluate(() => {
      const root = document.querySelector<HTMLElement>('.pk-print-layer')!;
      const sheets = [...root.querySelectorAll<HTMLElement>('.pk-print-sheet')];
      return {
        count: Number(root.dataset.pkPrintSheets),
        screen: getComputedStyle(root).display,
        marked: document.documentElement.classList.contains('pk-printing-sheets'),
        sizes: sheets.map((s) => [parseFloat(s.style.width), parseFloat(s.style.maxHeight)]),
        ratios: sheets.map((s) => s.style.aspectRatio),
        pixels: sheets.map((s) => [s.querySelector('img')!.naturalWidth, s.querySelector('img')!.naturalHeight]),
        urls: sheets.map((s) => s.querySelector('img')!.src),
      };
    });
    const expected = pageSizes(folder.files.tasn1);
    expect(expected.length).toBe(36);
    expect(layer.count).toBe(36);
    expect(layer.screen).toBe('none');
    expect(layer.marked).toBe(true);
    layer.sizes.forEach(([w, h], i) => {
      expect(w).toBeCloseTo(expected[i]![0], 1);
      expect(h).toBeCloseTo(expected[i]![1], 1);
      expect(layer.ratios[i]).toBe(`${w} / ${h}`);
    });
    // Drawn at 150 dpi: a 612 pt wide page is 1275 pixels wide.
    layer.pixels.forEach(([w], i) => expect(w).toBe(Math.floor((expected[i]![0] * 150) / 72)));

    // What goes to paper: one sheet per page at the page's size, and page n looks like page n.
    const printed = join(scratch, 'printed.pdf');
    writeFileSync(printed, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
    const sizes = pageSizes(printed);
    expect(sizes.length).toBe(36);
    sizes.forEach(([w, h], i) => {
      expect(Math.abs(w - expected[i]![0])).toBeLessThan(1);
      expect(Math.abs(h - expected[i]![1])).toBeLessThan(1);
    });
    for (const n of [1, 2, 36]) expect(difference(printed, n, folder.files.tasn1, n)).toBeLessThan(0.008);
    // ... and not like its neighbour: the comparison tells pages apart.
    for (const [n, other] of [[1, 2], [2, 3], [36, 35]] as const) expect(difference(printed, n, folder.files.tasn1, other)).toBeGreaterThan(0.012);

    await page.evaluate(() => (window as any).pkHarness.endPrint());
    await expect.poll(() => page.evaluate(() => document.querySelector('.pk-print-layer') === null)).toBe(true);
    expect(await page.evaluate(() => document.documentElement.classList.contains('pk-printing-sheets'))).toBe(false);
    // The pictures' object URLs are revoked.
    const readable = await page.evaluate((urls) => Promise.all(urls.slice(0, 3).map((u) => fetch(u).then(() => true, () => false))), layer.urls);
    expect(readable).toEqual([false, false, false]);
    expect(await notices(page)).toEqual([]);
    await page.context().close();
  });

  it('prints a protected file from the document its tab unlocked, and without it says to unlock it first', async () => {
    const page = await harness();
    const url = server.url('locked');
    await page.evaluate((u) => (window as any).pkHarness.open(u), url);
    const dialog = page.getByRole('dialog', { name: 'Password required' });
    await dialog.waitFor({ timeout: 20_000 });
    await dialog.getByPlaceholder('Password').fill(PASSWORD);
    await dialog.getByRole('button', { name: 'Unlock' }).click();
    await page.locator('.pk-pdf-page[data-page="1"] .textLayer').first().waitFor({ timeout: 20_000 });
    await startPrint(page, url);
    await expect.poll(() => printCalls(page), { timeout: 60_000 }).toBe(1);
    expect(await page.evaluate(() => document.querySelectorAll('.pk-print-layer .pk-print-sheet').length)).toBe(36);
    await page.evaluate(() => (window as any).pkHarness.endPrint());
    await expect.poll(() => page.evaluate(() => document.querySelector('.pk-print-layer') === null)).toBe(true);

    // With no viewer holding the unlocked document, nothing is printed and the notice says why.
    await page.evaluate(() => (window as any).pkHarness.close());
    await page.evaluate((u) => (window as any).pkHarness.print(u), server.url('locked'));
    expect(await notices(page)).toEqual(['Couldn\u2019t print document.pdf: This PDF is password-protected. Unlock it in its tab, then print again.']);
    expect(await printCalls(page)).toBe(1);
    await page.context().close();
  });

  it('shows its progress on a long manual and stops when cancelled; a file that cannot be read is reported', async () => {
    const page = await harness();
    const url = server.url('debmakeEn');
    await startPrint(page, url);
    const panel = page.locator('.pk-print-progress');
    await panel.getByText('Preparing \u201cdocument.pdf\u201d for printing\u2026').waitFor({ timeout: 20_000 });
    await panel.getByText(/^Page \d+ of 143$/).waitFor({ timeout: 20_000 });
    await panel.getByRole('button', { name: 'Cancel' }).click();
    await expect.poll(() => notices(page), { timeout: 20_000 }).toEqual(['Printing cancelled']);
    expect(await panel.count()).toBe(0);
    expect(await page.locator('.pk-print-layer').count()).toBe(0);
    expect(await printCalls(page)).toBe(0);
    // Escape stops it as well.
    await startPrint(page, url);
    await panel.getByText(/^Page \d+ of 143$/).waitFor({ timeout: 20_000 });
    await page.keyboard.press('Escape');
    await expect.poll(() => notices(page), { timeout: 20_000 }).toEqual(['Printing cancelled', 'Printing cancelled']);
    expect(await panel.count()).toBe(0);

    await page.evaluate((u) => (window as any).pkHarness.print(u), `${server.origin}/status/404`);
    expect((await notices(page))[2]).toBe('Couldn\u2019t print document.pdf: PDF fetch failed: 404 Gone Fishing');
    await page.evaluate((u) => (window as any).pkHarness.print(u), server.url('notpdf'));
    expect((await notices(page))[3]).toMatch(/^Couldn\u2019t print document\.pdf: .*PDF/);
    expect(await printCalls(page)).toBe(0);

    // Closing the tab while its pages are drawn stops the print and says so.
    await page.evaluate((u) => (window as any).pkHarness.open(u), url);
    await page.locator('.pk-pdf-page .textLayer').first().waitFor({ timeout: 20_000 });
    await startPrint(page, url);
    await panel.getByText(/^Page \d+ of 143$/).waitFor({ timeout: 20_000 });
    await page.evaluate(() => (window as any).pkHarness.close());
    await expect.poll(() => notices(page), { timeout: 20_000 }).toHaveLength(5);
    expect((await notices(page))[4]).toBe('Couldn\u2019t print document.pdf: the tab was closed while its pages were being prepared');
    expect(await panel.count()).toBe(0);
    expect(await printCalls(page)).toBe(0);
    await page.context().close();
  });
});

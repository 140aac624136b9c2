import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildPdfHarness } from './fixtures/pdf-harness/build';
import { makePdfFolder, pageText, PASSWORD, servePdfs, type PdfFolder, type PdfServer } from './pdfFiles';
import { driveFind } from './findDriver';
import { launchChromium } from './server';

let folder: PdfFolder;
let server: PdfServer;
let browser: Browser;

beforeAll(async () => {
  folder = makePdfFolder();
  server = await servePdfs(await buildPdfHarness(), folder);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  folder?.remove();
});

interface Opened {
  page: Page;
  errors: string[];
  close(): Promise<void>;
}

async function open(name: string | null, initialView?: unknown, viewport = { width: 1100, height: 800 }): Promise<Opened> {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => 'pkHarness' in window);
  await page.evaluate(([url, view]) => (window as any).pkHarness.open(url, view), [name === null ? undefined : name.startsWith('/') ? server.origin + name : server.url(name), initialView] as const);
  return { page, errors, close: () => context.close() };
}

const firstText = (page: Page, n = 1) => page.locator(`.pk-pdf-page[data-page="${n}"] .textLayer`).first();
const canvases = (page: Page) => page.locator('.pk-pdf-page canvas').count();
const squash = (text: string) => text.replace(/\s+/g, '');

const CJK = /[\u3040-\u30ff\u3400-\u9fff]/gu;
const cjkOf = (text: string) => (text.match(CJK) ?? []).sort().join('');
const pageInput = (page: Page) => page.getByLabel('Page number');
const zoomInput = (page: Page) => page.getByLabel('Zoom percentage');
const shown = (page: Page) => page.locator('.pk-pdf-page').count();

/** Share of the characters of `want` (as a multiset) that `got` also holds. */
function overlap(got: string, want: string): number {
  const counts = new Map<string, number>();
  for (const ch of got) counts.set(ch, (counts.get(ch) ?? 0) + 1);
  let hit = 0;
  for (const ch of want) {
    const left = counts.get(ch) ?? 0;
    if (left > 0) {
      hit++;
      counts.set(ch, left - 1);
    }
  }
  return want.length ? hit / want.length : 1;
}

describe('PDF viewer', () => {
  it('reads a real manual by ranges: placeholders for every page, the first page drawn with its text and an outline', async () => {
    const before = server.counts();
    const { page, errors, close } = await open('tasn1');
    await firstText(page).waitFor({ timeout: 20_000 });
    expect(await shown(page)).toBe(36);
    expect(await page.locator('.pk-pdf-count').first().textContent()).toBe('/ 36');
    const text = await firstText(page).textContent();
    expect(squash(text ?? '')).toContain(squash(pageText(folder.files.tasn1, 1)).slice(0, 30));
    // Read by ranges, never the whole file at once.
    const after = server.counts();
    expect(after.whole).toBe(before.whole);
    expect(after.ranges).toBeGreaterThan(before.ranges);

    // The outline goes to its entries' pages.
    await page.getByRole('button', { name: 'Outline bookmarks' }).click();
    const entries = page.locator('.pk-pdf-outline-title');
    expect(await entries.first().textContent()).toBe('1 Introduction');
    await entries.nth(2).click();
    await expect.poll(async () => Number(await pageInput(page).inputValue())).toBeGreaterThan(1);
    expect(errors).toEqual([]);
    await close();
  });

  it('follows links: a web address asks for a web tab, a contents entry goes to its page', async () => {
    const { page, errors, close } = await open('tasn1', { page: 27, scale: 1 });
    await page.evaluate(() => window.addEventListener('paperlark:open-url-tab', (e) => ((window as any).pkUrls ??= []).push((e as CustomEvent).detail)));
    const web = page.locator('.pk-pdf-page[data-page="27"] .pk-pdf-link[href^="http"]').first();
    await web.waitFor({ timeout: 20_000 });
    const href = await web.getAttribute('href');
    await web.click();
    await expect.poll(() => page.evaluate(() => (window as any).pkUrls)).toEqual([href]);
    await pageInput(page).fill('3');
    await pageInput(page).press('Enter');
    const links = page.locator('.pk-pdf-page[data-page="3"] .pk-pdf-link');
    await links.first().waitFor({ timeout: 20_000 });
    expect(await links.count()).toBeGreaterThan(10);
    // The second contents entry, "1.1 ...", is on a page after the contents.
    await links.nth(1).click();
    await expect.poll(async () => Number(await pageInput(page).inputValue())).toBeGreaterThan(3);
    // Text around the links stays selectable: the layer takes the pointer only over a link.
    expect(await page.locator('.pk-pdf-page[data-page="3"] .pk-pdf-links').evaluate((el) => getComputedStyle(el).pointerEvents)).toBe('none');
    expect(errors).toEqual([]);
    await close();
  });

  for (const [name, pageNumber] of [
    ['debmakeJa', 12],
    ['debmakeZh', 8],
  ] as const) {
    it(`renders the CJK text of ${name} page ${pageNumber} as pdftotext reads it`, async () => {
      const { page, errors, close } = await open(name, { page: pageNumber, scale: 1 });
      const layer = firstText(page, pageNumber);
      await layer.waitFor({ timeout: 20_000 });
      await expect.poll(async () => cjkOf((await layer.textContent()) ?? '').length, { timeout: 10_000 }).toBeGreaterThan(100);
      const got = cjkOf((await layer.textContent()) ?? '');
      const want = cjkOf(pageText(folder.files[name]!, pageNumber));
      expect(want.length).toBeGreaterThan(200);
      expect(overlap(got, want)).toBeGreaterThan(0.97);
      // The canvas holds ink, not an empty page.
      const inked = await page.locator(`.pk-pdf-page[data-page="${pageNumber}"] canvas`).evaluate((canvas: HTMLCanvasElement) => {
        const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
        let dark = 0;
        for (let i = 0; i < data.length; i += 4) if (data[i]! < 128) dark++;
        return dark / (data.length / 4);
      });
      expect(inked).toBeGreaterThan(0.005);
      expect(errors).toEqual([]);
      await close();
    });
  }

  it('keeps canvases only near the viewport while a 1,000-page file scrolls', async () => {
    const { page, errors, close } = await open('thousand');
    await firstText(page).waitFor({ timeout: 30_000 });
    expect(await shown(page)).toBe(1000);
    const area = page.getByLabel('PDF pages');
    const peak: number[] = [];
    for (const fraction of [0.1, 0.35, 0.6, 0.85, 1]) {
      await area.evaluate((el, f) => (el.scrollTop = (el.scrollHeight - el.clientHeight) * f), fraction);
      await page.waitForTimeout(250);
      peak.push(await canvases(page));
    }
    // The zone is the viewport and 1.5 of its heights above and below: a handful of pages.
    expect(Math.max(...peak)).toBeLessThanOrEqual(6);
    await expect.poll(() => pageInput(page).inputValue(), { timeout: 10_000 }).toBe('1000');
    await expect.poll(() => page.locator('.pk-pdf-page[data-page="1000"] .textLayer').count(), { timeout: 20_000 }).toBe(1);
    await area.focus();
    await page.keyboard.press('Home');
    await expect.poll(() => pageInput(page).inputValue()).toBe('1');
    await firstText(page).waitFor({ timeout: 20_000 });
    expect(await canvases(page)).toBeLessThanOrEqual(6);
    await page.keyboard.press('End');
    await expect.poll(() => pageInput(page).inputValue()).toBe('1000');
    expect(errors).toEqual([]);
    await close();
  });

  it('asks for the password of an encrypted file, rejects a wrong one and opens with the right one', async () => {
    const { page, errors, close } = await open('locked');
    const dialog = page.getByRole('dialog', { name: 'Password required' });
    await dialog.waitFor({ timeout: 20_000 });
    await dialog.getByText('This PDF is password-protected.').waitFor();
    expect(await dialog.getByRole('button', { name: 'Unlock' }).isDisabled()).toBe(true);
    await dialog.getByLabel('PDF password').fill('wrong');
    await page.keyboard.press('Enter');
    await dialog.getByText('Incorrect password. Try again.').waitFor();
    await dialog.getByPlaceholder('Password').fill(PASSWORD);
    await dialog.getByRole('button', { name: 'Unlock' }).click();
    await firstText(page).waitFor({ timeout: 20_000 });
    expect(await dialog.count()).toBe(0);
    expect(squash((await firstText(page).textContent()) ?? '')).toContain(squash(pageText(folder.files.tasn1, 1)).slice(0, 30));
    expect(errors).toEqual([]);
    await close();

    const again = await open('locked');
    await again.page.getByRole('dialog', { name: 'Password required' }).waitFor({ timeout: 20_000 });
    await again.page.keyboard.press('Escape');
    await again.page.getByText('PDF error: Password required to open this PDF.').waitFor();
    expect(await again.page.getByRole('dialog').count()).toBe(0);
    await again.close();
  });

  it('reopens a stored view: page 12 at 150 %, or fitted to the page whatever the stored zoom', async () => {
    const { page, errors, close } = await open('debmakeEn', { page: 12, scale: 1.5, fit: null, rotation: 0 });
    await expect.poll(() => pageInput(page).inputValue(), { timeout: 20_000 }).toBe('12');
    expect(await zoomInput(page).inputValue()).toBe('150');
    await firstText(page, 12).waitFor({ timeout: 20_000 });
    const top = await page.getByLabel('PDF pages').evaluate((area) => {
      const el = area.querySelector<HTMLElement>('.pk-pdf-page[data-page="12"]')!;
      return el.getBoundingClientRect().top - area.getBoundingClientRect().top;
    });
    expect(Math.abs(top)).toBeLessThan(2);
    // Reporting starts only after the restore, so page 1 is never reported.
    const views = await page.evaluate(() => (window as any).pkHarness.views);
    expect(views[0]).toEqual({ page: 12, scale: 1.5, fit: null, rotation: 0 });
    await close();

    const fitted = await open('debmakeEn', { page: 1, scale: 3, fit: 'page' }, { width: 900, height: 700 });
    await firstText(fitted.page).waitFor({ timeout: 20_000 });
    expect(await fitted.page.getByRole('button', { name: 'fit page' }).getAttribute('aria-pressed')).toBe('true');
    const zoom = Number(await zoomInput(fitted.page).inputValue());
    expect(zoom).toBeLessThan(100);
    expect(zoom).toBeGreaterThan(40);
    expect([...errors, ...fitted.errors]).toEqual([]);
    await fitted.close();
  });

  it('toolbar: page and zoom fields, steps, fit, rotation and the stored panel', async () => {
    const { page, errors, close } = await open('tasn1');
    await firstText(page).waitFor({ timeout: 20_000 });
    const input = pageInput(page);
    for (const typed of ['0', '99', 'x']) {
      await input.fill(typed);
      await input.press('Enter');
      await expect.poll(() => input.getAttribute('class')).toContain('is-shaking');
      expect(await input.inputValue()).toBe('1');
      await expect.poll(() => input.getAttribute('class'), { timeout: 2000 }).not.toContain('is-shaking');
    }
    await input.fill('7');
    await input.press('Enter');
    await expect.poll(() => input.inputValue()).toBe('7');
    await firstText(page, 7).waitFor({ timeout: 20_000 });

    const zoom = zoomInput(page);
    for (const [typed, expected] of [
      ['20', '25'],
      ['900', '500'],
      ['many', '500'],
      ['100', '100'],
    ]) {
      await zoom.fill(typed);
      await zoom.press('Enter');
      await expect.poll(() => zoom.inputValue()).toBe(expected);
    }
    expect(await page.getByRole('button', { name: 'fit width' }).getAttribute('aria-pressed')).toBe('false');
    await page.getByRole('button', { name: 'Zoom in' }).click();
    await expect.poll(() => zoom.inputValue()).toBe('115');
    await page.getByLabel('PDF pages').focus();
    await page.keyboard.press('Control+-');
    await expect.poll(() => zoom.inputValue()).toBe('100');

    // Fit to width after a quarter turn takes the page's height as its width.
    await page.getByRole('button', { name: 'fit width' }).click();
    const upright = Number(await zoom.inputValue());
    await page.getByRole('button', { name: 'Rotate right' }).click();
    const turned = Number(await zoom.inputValue());
    expect(turned).toBeLessThan(upright);
    const first = page.locator('.pk-pdf-page[data-page="1"]');
    await page.waitForTimeout(300);
    const box = await first.boundingBox();
    expect(box!.width).toBeGreaterThan(box!.height);
    await page.getByRole('button', { name: 'Rotate right' }).click();
    await expect.poll(async () => Number(await zoom.inputValue())).toBe(upright);

    // The thumbnails panel is remembered for the next viewer; closing it forgets it.
    await page.getByRole('button', { name: 'Page thumbnails' }).click();
    await page.locator('.pk-pdf-thumb-frame canvas').first().waitFor({ timeout: 20_000 });
    expect(await page.evaluate(() => localStorage.getItem('pk.pdf.panel'))).toBe('thumbs');
    // The drawn page is 130 px wide inside its frame, so the frame's border stays visible round it.
    const fits = await page.locator('.pk-pdf-thumb-frame canvas').first().evaluate((canvas) => {
      const frame = canvas.parentElement!;
      const outer = frame.getBoundingClientRect();
      const drawn = canvas.getBoundingClientRect();
      const border = parseFloat(getComputedStyle(frame).borderRightWidth);
      return [drawn.width, outer.right - drawn.right >= border, drawn.left - outer.left >= border];
    });
    expect(fits).toEqual([130, true, true]);
    await page.evaluate((url) => (window as any).pkHarness.open(url), server.url('debmakeEn'));
    await page.locator('.pk-pdf-panel.is-thumbs').waitFor({ timeout: 20_000 });
    await page.locator('.pk-pdf-thumb[title="Page 5"]').click();
    await expect.poll(() => input.inputValue()).toBe('5');
    expect(await page.locator('.pk-pdf-thumb.is-current').getAttribute('title')).toBe('Page 5');
    await page.getByRole('button', { name: 'Page thumbnails' }).click();
    expect(await page.evaluate(() => localStorage.getItem('pk.pdf.panel'))).toBe(null);
    expect(errors).toEqual([]);
    await close();
  });

  it('finds a word on pages 3 and 40, counts every occurrence and steps to page 40', async () => {
    // The manual from its page 40 on: "debrebase" is then on pages 3 and 40 only.
    const counts = [3, 40].map((n) => (pageText(folder.files.shifted!, n).match(/debrebase/gi) ?? []).length);
    const total = counts[0]! + counts[1]!;
    const { page, errors, close } = await open('shifted');
    await firstText(page).waitFor({ timeout: 20_000 });
    await driveFind(page, [{ find: 'debrebase', expect: `1 / ${total}` }]);
    await expect.poll(() => pageInput(page).inputValue()).toBe('3');
    await expect.poll(() => page.locator('.pk-pdf-page[data-page="3"] mark.pk-pdf-mark.is-active').count(), { timeout: 10_000 }).toBe(1);
    const steps = Array.from({ length: counts[0]! }, (_, i) => ({ next: true as const, expect: `${i + 2} / ${total}` }));
    await driveFind(page, steps);
    await expect.poll(() => pageInput(page).inputValue(), { timeout: 10_000 }).toBe('40');
    await expect.poll(() => page.locator('.pk-pdf-page[data-page="40"] mark.pk-pdf-mark.is-active').count(), { timeout: 10_000 }).toBe(1);
    await driveFind(page, [{ find: 'DEBREBASE', matchCase: true, expect: '0 / 0' }, { close: true }]);
    expect(await page.locator('mark.pk-pdf-mark').count()).toBe(0);
    expect(errors).toEqual([]);
    await close();
  });

  it('says what went wrong: no address, an error status, a file that is no PDF', async () => {
    for (const [name, text] of [
      [null, 'Open via the desktop app.'],
      ['/status/410', 'PDF error: PDF fetch failed: 410 Gone Fishing'],
      ['notpdf', 'PDF error: Invalid PDF structure.'],
    ] as const) {
      const { page, close } = await open(name);
      await page.locator('.pk-pdf-message').getByText(text).waitFor({ timeout: 20_000 });
      await close();
    }
  });
});

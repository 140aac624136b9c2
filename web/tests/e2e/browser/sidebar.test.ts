import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useChromiumAndServer } from './server';

const env = useChromiumAndServer();

const MD = 'D:\\Paperlark QA\\source-notes.md';
const TXT = 'D:\\Paperlark QA\\scratch.txt';
const HTML = 'D:\\Paperlark QA\\local-preview.html';

async function open(storage: Record<string, string> = {}): Promise<{ context: BrowserContext; page: Page; errors: string[] }> {
  const context = await env.browser.newContext({ viewport: { width: 1100, height: 720 } });
  await context.addInitScript((entries) => {
    // Only the interface's own page: previews in sandboxed frames have no storage.
    if (window !== window.top) return;
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, storage);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${env.server.origin}/?qa`);
  await page.locator('.pk-app[data-pk-initial-path]').waitFor();
  return { context, page, errors };
}

/** Opens the three text samples from the sidebar's recent list, in order md, html, txt. */
async function openSamples(page: Page) {
  for (const name of ['source-notes', 'local-preview', 'scratch']) {
    await page.getByRole('button', { name: 'Recent documents' }).click();
    await page.getByRole('menu', { name: 'Recent documents' }).getByRole('menuitem', { name: new RegExp(name) }).click();
    await page.locator(`.pk-open-row[data-pk-active][data-pk-path*="${name}"]`).waitFor();
  }
}

const tabPaths = (page: Page) => page.locator('.pk-open-row').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-pk-path')));

async function dragRow(page: Page, from: string, to: string, below: boolean) {
  const a = (await page.locator(`.pk-open-row[data-pk-path="${from.replace(/\\/g, '\\\\')}"]`).boundingBox())!;
  const b = (await page.locator(`.pk-open-row[data-pk-path="${to.replace(/\\/g, '\\\\')}"]`).boundingBox())!;
  await page.mouse.move(a.x + 40, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + 40, b.y + (below ? b.height - 3 : 3), { steps: 8 });
  return async () => page.mouse.up();
}

describe('sidebar', () => {
  it('shows the filter above four documents, pins first, and keeps drags within their group', async () => {
    const { context, page, errors } = await open();
    await openSamples(page);
    await page.getByRole('button', { name: 'New or open document' }).click();
    await page.getByRole('menuitem', { name: 'New text' }).click();
    expect(await page.locator('.pk-open-row').count()).toBe(4);
    expect(await page.getByRole('searchbox', { name: 'Filter open documents' }).count()).toBe(0);
    await page.keyboard.press('Control+n');
    const filter = page.getByRole('searchbox', { name: 'Filter open documents' });
    await filter.waitFor();
    await filter.fill('PAPERLARK QA\\S');
    expect(await tabPaths(page)).toEqual([MD, TXT]);
    await filter.fill('nothing like it');
    await page.getByText('No matches.').waitFor();
    await filter.press('Escape');
    expect(await page.locator('.pk-open-row').count()).toBe(5);

    await page.locator('.pk-open-row .pk-open-name', { hasText: 'scratch' }).hover();
    await page.getByRole('button', { name: 'Pin scratch' }).click();
    await page.getByRole('button', { name: 'Unpin scratch' }).waitFor();
    expect((await tabPaths(page)).slice(0, 3)).toEqual([TXT, MD, HTML]);

    // A pinned row over an unpinned one: no marker, no reorder, and the release still activates nothing else.
    let release = await dragRow(page, TXT, HTML, true);
    expect(await page.locator('.pk-open-row[data-pk-drag="before"], .pk-open-row[data-pk-drag="after"]').count()).toBe(0);
    await release();
    expect((await tabPaths(page)).slice(0, 3)).toEqual([TXT, MD, HTML]);

    // Within the unpinned group the drop lands, and its click does not activate the dragged row.
    await page.locator('.pk-open-row .pk-open-name', { hasText: 'local-preview' }).click();
    release = await dragRow(page, MD, HTML, true);
    expect(await page.locator(`.pk-open-row[data-pk-drag="after"]`).getAttribute('data-pk-path')).toBe(HTML);
    await release();
    expect((await tabPaths(page)).slice(0, 3)).toEqual([TXT, HTML, MD]);
    expect(await page.locator('.pk-open-row[data-pk-active]').getAttribute('data-pk-path')).toBe(HTML);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('opens at the stored width, collapses when the handle goes below 80 px and keeps the last width', async () => {
    const { context, page } = await open({ 'pk.sidebar.width': '1000' });
    const sidebar = page.locator('aside.pk-sidebar');
    expect((await sidebar.boundingBox())!.width).toBe(420);
    const handle = page.getByRole('separator', { name: 'Resize sidebar' });
    const box = (await handle.boundingBox())!;
    await page.mouse.move(box.x + 4, box.y + 200);
    await page.mouse.down();
    await page.mouse.move(box.x + 4 - 120, box.y + 200, { steps: 4 });
    await page.waitForFunction(() => localStorage.getItem('pk.sidebar.width') === '300');
    await page.mouse.move(70, box.y + 200, { steps: 6 });
    await page.mouse.up();
    await page.locator('aside[data-pk-sidebar="rail"]').waitFor();
    expect(await page.evaluate(() => [localStorage.getItem('pk.sidebar.width'), localStorage.getItem('pk.sidebar.pinned')])).toEqual([
      expect.stringMatching(/^(2[2-9]\d|300)$/),
      '0',
    ]);
    await page.getByRole('button', { name: 'Show sidebar' }).click();
    await page.locator('aside[data-pk-sidebar="panel"]').waitFor();
    const width = Number(await page.evaluate(() => localStorage.getItem('pk.sidebar.width')));
    await page.waitForFunction((w) => Math.round(document.querySelector('aside.pk-sidebar')!.getBoundingClientRect().width) === w, width);

    await page.setViewportSize({ width: 600, height: 720 });
    await page.getByRole('button', { name: 'Sidebar compact' }).waitFor();
    await page.setViewportSize({ width: 1100, height: 720 });
    await page.locator('aside[data-pk-sidebar="panel"]').waitFor();
    await context.close();
  });

  it('gives web tabs no pin button and only "Copy URL"; local files every copy action', async () => {
    const { context, page } = await open({ 'pk.sidebar.width': 'abc' });
    expect((await page.locator('aside.pk-sidebar').boundingBox())!.width).toBe(256);
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await openSamples(page);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('paperlark:open-url-tab', { detail: 'https://example.org/page' })));
    const web = page.locator('.pk-open-row[data-pk-path^="web:"]');
    await web.waitFor();
    expect(await web.locator('.pk-open-pin').count()).toBe(0);
    await web.click({ button: 'right' });
    const menu = page.getByRole('menu', { name: /tab options$/ });
    await menu.waitFor();
    expect(await menu.getByRole('menuitem').allTextContents()).toEqual(['Open', 'Close', 'Close all', 'Copy URL']);
    await menu.getByRole('menuitem', { name: 'Copy URL' }).click();
    await page.getByText('Copied to clipboard').waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('https://example.org/page');

    await page.locator(`.pk-open-row[data-pk-path="${MD.replace(/\\/g, '\\\\')}"]`).click({ button: 'right' });
    const local = page.getByRole('menu', { name: 'source-notes tab options' });
    await local.waitFor();
    expect(await local.getByRole('menuitem').allTextContents()).toEqual([
      'Open', 'Close', 'Close all', 'Pin', 'Copy Path', 'Copy Relative Path', 'Copy File Name', 'Copy Folder Path',
      'Copy Breadcrumbs Path', 'Reveal in File Explorer',
    ]);
    await local.getByRole('menuitem', { name: 'Copy Breadcrumbs Path' }).click();
    await page.waitForFunction(async () => (await navigator.clipboard.readText()) === 'D: > Paperlark QA > source-notes.md');
    await context.close();
  });

  it('shows the rail close button on hover and on focus, hides it after leaving, and closes with Enter', async () => {
    const { context, page, errors } = await open({ 'pk.sidebar.pinned': '0' });
    await openSamples(page);
    const square = page.getByRole('button', { name: 'source-notes', exact: true });
    const close = page.getByRole('button', { name: 'Close source-notes from sidebar' });
    await square.hover();
    await close.waitFor();
    await page.mouse.move(600, 400);
    await close.waitFor({ state: 'detached' });

    await square.focus();
    await close.waitFor();
    await page.keyboard.press('Tab');
    expect(await close.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.keyboard.press('Shift+Tab');
    expect(await square.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.locator(`.pk-open-row[data-pk-path="${MD.replace(/\\/g, '\\\\')}"]`).waitFor({ state: 'detached' });
    expect(await tabPaths(page)).toEqual([HTML, TXT]);
    expect(await page.locator('.pk-rail-close').count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });
});

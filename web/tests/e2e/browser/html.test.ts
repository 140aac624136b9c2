import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { driveFind } from './findDriver';
import { useChromiumAndServer } from './server';

const env = useChromiumAndServer();

/** The QA HTML sample, switched to the safe (scriptless) view. */
async function openSafe(width = 1100): Promise<{ page: Page; errors: string[]; close: () => Promise<void> }> {
  const context = await env.browser.newContext({ viewport: { width, height: 720 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${env.server.origin}/?qa&doc=html`);
  await page.locator('[data-pk-html-view="interactive"]').waitFor();
  await page.getByRole('switch', { name: /Switch to Safe/ }).click();
  await page.locator('[data-pk-html-view="safe"]').waitFor();
  await page.frameLocator('iframe[title="HTML preview"]').locator('h1', { hasText: 'Local preview' }).waitFor();
  return { page, errors, close: () => context.close() };
}

describe('the HTML view in safe mode', () => {
  it('finds in the rendered page with the shared find bar', async () => {
    const { page, errors, close } = await openSafe();
    await page.locator('iframe[title="HTML preview"]').click();
    await driveFind(page, [
      { find: 'e', expect: '1 / 6' },
      { next: true, expect: '2 / 6' },
      { prev: true, expect: '1 / 6' },
      { prev: true, expect: '6 / 6' },
      { find: 'page', wholeWord: true, expect: '1 / 1' },
      { find: 'Local', matchCase: true, expect: '1 / 1' },
    ]);
    const frame = page.frameLocator('iframe[title="HTML preview"]');
    // The counter read the same for the step before: the active span tells this search's answer.
    await expect.poll(() => frame.locator('.pk-find-span-active').textContent(), { timeout: 5000 }).toBe('Local');
    await driveFind(page, [{ close: true }]);
    expect(await frame.locator('.pk-find-span').count()).toBe(0);
    expect(errors).toEqual([]);
    await close();
  });

  it('picks the tablet preset for a row about 700 px wide; Desktop returns to the automatic preset', async () => {
    const { page, close } = await openSafe(980);
    const row = await page.locator('.pk-html-row').evaluate((el) => el.clientWidth);
    expect(row).toBeGreaterThan(520);
    expect(row).toBeLessThanOrEqual(820);
    const pressed = () => page.locator('.pk-preview-toolbar [aria-pressed="true"]').first().getAttribute('aria-label');
    expect(await pressed()).toBe('Tablet');
    const device = page.locator('.pk-html-device');
    expect(await device.evaluate((el) => el.getBoundingClientRect().width)).toBeLessThanOrEqual(Math.min(768, row));
    await page.getByRole('button', { name: 'Mobile', exact: true }).click();
    expect(await device.evaluate((el) => el.getBoundingClientRect().width)).toBe(390);
    await page.getByRole('button', { name: 'Desktop', exact: true }).click();
    expect(await pressed()).toBe('Tablet');
    await close();
  });

  it('right-click, View source: the drawer opens with the paragraph selected in the source', async () => {
    const { page, close } = await openSafe();
    await page.frameLocator('iframe[title="HTML preview"]').locator('.card p').click({ button: 'right' });
    await page.locator('[data-pk-html-menu]').getByRole('menuitem', { name: 'View source' }).click();
    await page.locator('[data-pk-html-drawer] .cm-content').waitFor();
    await expect.poll(() => page.evaluate(() => String(window.getSelection())), { timeout: 5000 }).toBe('A small stand-alone page with its own inline style.');
    await close();
  });

  it('a link the site cannot resolve prompts; "Locate file…" opens the chosen file and is remembered for that link', async () => {
    const { page, close } = await openSafe();
    await page.getByRole('button', { name: 'Toggle source' }).click();
    const source = page.locator('[data-pk-html-drawer] .cm-content');
    await source.waitFor();
    await source.click();
    await page.keyboard.press('Control+End');
    // Typed into the body: the preview rebuilds after a pause.
    await page.keyboard.insertText('<p><a id="away" href="missing/page.html">Away</a></p>');
    const frame = page.frameLocator('iframe[title="HTML preview"]');
    await frame.locator('#away').click();
    const prompt = page.locator('[data-pk-blocked-link]');
    await expect.poll(() => prompt.textContent()).toContain('Linked file not found');
    expect(await prompt.textContent()).toContain('Paperlark could not resolve that linked local file inside this site folder. Locate it manually, copy the link, or dismiss this prompt.');
    expect(await prompt.locator('code').textContent()).toBe('missing/page.html');
    // The QA host's file dialog answers with its sample page, an HTML file: it opens inside the view.
    await prompt.getByRole('button', { name: 'Locate file…' }).click();
    await prompt.waitFor({ state: 'detached' });
    expect(await page.locator('[data-pk-active-page]').getAttribute('data-pk-active-page')).toBe('D:\\Paperlark QA\\local-preview.html');
    await page.getByRole('button', { name: 'Back', exact: true }).click();
    await frame.locator('#away').click();
    // Remembered: no prompt the second time.
    await page.waitForTimeout(300);
    expect(await prompt.count()).toBe(0);
    await close();
  });
});

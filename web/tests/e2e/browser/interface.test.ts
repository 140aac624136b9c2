import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useChromiumAndServer } from './server';
import { SCRIPT_FALLBACKS } from '../../../src/model/settings/fonts';

const env = useChromiumAndServer();

async function freshPage(storage: Record<string, string> = {}): Promise<{ context: BrowserContext; page: Page }> {
  const context = await env.browser.newContext({ viewport: { width: 1100, height: 720 } });
  if (Object.keys(storage).length > 0) {
    // Seed local storage on the origin before the page's own scripts run.
    await context.addInitScript((entries: Record<string, string>) => {
      if (sessionStorage.getItem('pk-test-seeded')) return;
      sessionStorage.setItem('pk-test-seeded', '1');
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, storage);
  }
  const page = await context.newPage();
  return { context, page };
}

/** The start screen as the application rendered it (the page shows a pre-rendered one before). */
async function mountedStart(page: Page): Promise<void> {
  await page.locator('.pk-app:not([data-pk-start-frame])').getByText('Open a document to read.').waitFor();
}

/** The boot background as the boot script left it, read before the application module runs. */
async function bootBackground(storage: Record<string, string>): Promise<string> {
  const { context, page } = await freshPage(storage);
  // Keep the application module out so that only the boot script has run.
  await page.route('**/assets/*.js', (route) => route.abort());
  await page.goto(`${env.server.origin}/?qa`, { waitUntil: 'domcontentloaded' });
  const value = await page.evaluate(() => ({
    prop: document.documentElement.style.getPropertyValue('--pk-boot-bg'),
    bg: getComputedStyle(document.body).backgroundColor,
    ring: !!document.querySelector('#pk-boot .ring'),
  }));
  await context.close();
  expect(value.ring).toBe(true);
  return `${value.prop}|${value.bg}`;
}

describe('boot', () => {
  it('paints the last ink, preferring pk.lastInk over the legacy key', async () => {
    expect(await bootBackground({ 'pk.lastInk': '#111722', 'lq.lastInk': '#1B1814' })).toBe('#111722|rgb(17, 23, 34)');
    expect(await bootBackground({ 'pk.lastInk': '', 'lq.lastInk': '#1B1814' })).toBe('#1B1814|rgb(27, 24, 20)');
    expect(await bootBackground({})).toBe('|rgb(247, 243, 236)');
  });

  it('mounts the themed start screen and records the load', async () => {
    const { context, page } = await freshPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${env.server.origin}/?qa`);
    await mountedStart(page);
    expect(await page.locator('#pk-boot').count()).toBe(0);
    const state = await page.evaluate(() => ({
      theme: document.documentElement.getAttribute('data-theme'),
      primary: document.documentElement.getAttribute('data-primary'),
      copper: document.documentElement.style.getPropertyValue('--copper'),
      lastInk: localStorage.getItem('pk.lastInk'),
      log: (window as unknown as { pkDiagnostics: () => Array<{ kind: string; msg: string }> }).pkDiagnostics(),
      // Chrome areas re-map the surface properties onto their own palette.
      chromePanel: getComputedStyle(document.querySelector('.pk-sidebar')!).getPropertyValue('--panel').trim(),
      menuAllowed: document.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })),
    }));
    expect(state).toMatchObject({
      theme: 'light',
      primary: 'paperlark',
      copper: '#0066F1',
      lastInk: '#F7F3EC',
      chromePanel: '#1B2540',
      menuAllowed: false,
    });
    expect(state.log[0]).toMatchObject({ kind: 'load', msg: 'loaded /?qa' });
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe('QA mode', () => {
  it.each([
    ['?qa&doc=html', 'D:\\Paperlark QA\\local-preview.html', 'local-preview.html'],
    ['?qa', '', 'source-notes.md'],
  ])('%s gives the initial path %j and the sample %s from the open dialog', async (query, initial, chosen) => {
    const { context, page } = await freshPage();
    await page.goto(`${env.server.origin}/${query}`);
    const app = page.locator('.pk-app[data-pk-initial-path]');
    await app.waitFor();
    expect(await app.getAttribute('data-pk-initial-path')).toBe(initial);
    // The start-up sample opens as the active tab; the open dialog gives the selected sample.
    if (initial) await page.locator(`.pk-open-row[data-pk-active][data-pk-path="${initial.replace(/\\/g, '\\\\')}"]`).waitFor();
    await page.keyboard.press('Control+o');
    await page.locator('.pk-open-row[data-pk-active] .pk-open-title', { hasText: chosen.replace(/\.\w+$/, '') }).waitFor();
    expect(await page.locator('.pk-open-row').count()).toBe(1);
    await context.close();
  });

  it('gives no initial path and no file in a plain browser', async () => {
    const { context, page } = await freshPage();
    const warnings: string[] = [];
    page.on('console', (message) => message.type() === 'warning' && warnings.push(message.text()));
    await page.goto(`${env.server.origin}/?doc=html`);
    const app = page.locator('.pk-app[data-pk-initial-path]');
    await app.waitFor();
    expect(await app.getAttribute('data-pk-initial-path')).toBe('');
    await page.getByRole('button', { name: 'Open file…' }).click();
    await expect.poll(() => warnings.length).toBe(1);
    expect(await page.locator('.pk-toast').count()).toBe(0);
    await context.close();
  });
});

async function rootProps(page: Page) {
  return page.evaluate(() => {
    const style = getComputedStyle(document.documentElement);
    return {
      theme: document.documentElement.getAttribute('data-theme'),
      ink: style.getPropertyValue('--ink').trim(),
      inkRgb: style.getPropertyValue('--ink-rgb').trim(),
      copper: style.getPropertyValue('--copper').trim(),
      stored: JSON.parse(localStorage.getItem('pk.settings.v1') ?? 'null') as { themeId?: string } | null,
      lastInk: localStorage.getItem('pk.lastInk'),
      app: getComputedStyle(document.querySelector('.pk-app')!).backgroundColor,
    };
  });
}

describe('settings dialog', () => {
  it('opens, changes the theme, keeps focus inside and closes on Escape', async () => {
    const { context, page } = await freshPage();
    await page.goto(`${env.server.origin}/?qa`);
    const opener = page.getByRole('button', { name: 'Settings', exact: true });
    await opener.click();
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.waitFor();
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Theme');
    expect(await dialog.getByRole('heading', { level: 2 }).textContent()).toBe('Theme');

    await dialog.getByRole('button', { name: 'Slate & Amber' }).click();
    await expect.poll(async () => (await rootProps(page)).theme).toBe('dark');
    expect(await rootProps(page)).toMatchObject({
      ink: '#1E232A',
      inkRgb: '30 35 42',
      copper: '#E0A458',
      stored: { themeId: 'slate-amber' },
      lastInk: '#1E232A',
      app: 'rgb(30, 35, 42)',
    });

    // Tab from the last control wraps to the first, Shift+Tab from the first to the last.
    const focusables = await dialog.locator('button:not([disabled]), input, [tabindex="0"]').count();
    expect(focusables).toBeGreaterThan(5);
    const inside = () => page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'));
    const names: string[] = [];
    for (let i = 0; i < focusables + 2; i += 1) {
      await page.keyboard.press('Tab');
      expect(await inside()).toBe(true);
      names.push(await page.evaluate(() => document.activeElement?.textContent ?? ''));
    }
    expect(names).toContain('Theme');
    await dialog.getByRole('button', { name: 'Theme', exact: true }).focus();
    await page.keyboard.press('Shift+Tab');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Reset to defaults');

    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Settings');

    // The choice survives a reload, and the next cold start paints its ink.
    await page.reload();
    await mountedStart(page);
    expect(await rootProps(page)).toMatchObject({ theme: 'dark', ink: '#1E232A' });
    await context.close();
  });

  it('follows the system colour scheme while the theme is auto', async () => {
    const { context, page } = await freshPage({ 'pk.settings.v1': JSON.stringify({ themeId: 'auto', brandDefaultMigrated: true, appFontDefaultMigrated: true }) });
    await page.emulateMedia({ colorScheme: 'light' });
    await page.goto(`${env.server.origin}/?qa`);
    await mountedStart(page);
    expect(await rootProps(page)).toMatchObject({ theme: 'light', lastInk: '#F7F3EC' });
    await page.emulateMedia({ colorScheme: 'dark' });
    await expect.poll(async () => (await rootProps(page)).lastInk).toBe('#111722');
    expect((await rootProps(page)).theme).toBe('dark');
    await context.close();
  });

  it('switches the font from the appearance popover and closes on an outside click', async () => {
    const { context, page } = await freshPage();
    await page.goto(`${env.server.origin}/?qa`);
    await page.getByRole('button', { name: 'Appearance' }).click();
    const popover = page.getByRole('dialog', { name: 'Appearance' });
    await popover.getByRole('button', { name: 'Geist' }).click();
    await expect
      .poll(() => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--app-font').trim()))
      .toBe(`'Geist', system-ui, sans-serif, ${SCRIPT_FALLBACKS}`);
    await page.mouse.click(700, 300);
    await popover.waitFor({ state: 'detached' });
    await context.close();
  });

  it('reports a failed update check without network', async () => {
    const { context, page } = await freshPage();
    await page.goto(`${env.server.origin}/?qa`);
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.getByRole('button', { name: 'Updates' }).click();
    await dialog.getByRole('button', { name: 'Check for updates' }).click();
    await dialog.getByText("Couldn't check releases.").waitFor();
    await context.close();
  });
});

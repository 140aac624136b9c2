import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useChromiumAndServer } from './server';

const env = useChromiumAndServer();

interface Setup {
  storage?: Record<string, string>;
  viewport?: { width: number; height: number };
  colorScheme?: 'light' | 'dark';
  /** A host bridge whose calls never answer, as the desktop app's before the host replies. */
  host?: boolean;
}

interface Held {
  context: BrowserContext;
  page: Page;
  problems: string[];
  /** Lets the application module load. */
  release(): void;
}

/** Opens the page with the application module held back, so only the host page and the boot script have run. */
async function openHeld({ storage = {}, viewport = { width: 1100, height: 720 }, colorScheme = 'light', host = false }: Setup): Promise<Held> {
  const context = await env.browser.newContext({ viewport, colorScheme });
  await context.addInitScript(
    ({ entries, host }) => {
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
      if (!host) return;
      const pending = () => new Promise(() => {});
      const shown: string[] = [];
      (window as unknown as { pkShown: string[] }).pkShown = shown;
      (window as unknown as { __PAPERLARK__: unknown }).__PAPERLARK__ = {
        invoke: pending,
        listen: pending,
        streamUrl: (token: string) => token,
        window: new Proxy({}, { get: (_, name) => (name === 'show' ? (label: string) => (shown.push(label), pending()) : pending) }),
      };
    },
    { entries: storage, host },
  );
  const page = await context.newPage();
  const problems: string[] = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') problems.push(message.text());
  });
  let release = () => {};
  const gate = new Promise<void>((done) => (release = done));
  await page.route(/\/assets\/index-[^/]+\.js$/, async (route) => {
    await gate;
    await route.continue();
  });
  await page.goto(`${env.server.origin}/`, { waitUntil: 'commit' });
  return { context, page, problems, release };
}

/** Every displayed element of the displayed frame: what it is, says, where it is and how it is painted. */
async function paintedFrame(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const frame = [...document.querySelectorAll('.pk-app')].find((el) => el.getClientRects().length > 0);
    if (!frame) return [];
    return [frame, ...frame.querySelectorAll('*')]
      .filter((el) => el.getClientRects().length > 0)
      .map((el) => {
        const box = el.getBoundingClientRect();
        const style = getComputedStyle(el);
        const text = [...el.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent).join('');
        return [
          el.tagName,
          el.getAttribute('class'),
          el.getAttribute('aria-label'),
          text.trim(),
          [box.x, box.y, box.width, box.height].map(Math.round).join(','),
          style.color,
          style.backgroundColor,
          style.borderTopColor,
          style.fill,
          style.stroke,
          // The face that draws: the start frame names a shipped face without the stack's
          // system fallbacks, which the application's settings then add.
          style.fontFamily.split(',')[0],
          style.fontSize,
          style.fontWeight,
          style.letterSpacing,
          style.boxShadow,
          style.borderTopLeftRadius,
          style.opacity,
          style.cursor,
        ].join(' | ');
      });
  });
}

const startFrameShown = (page: Page) => page.locator('[data-pk-start-frame]').waitFor({ state: 'visible' });
const liveFrame = (page: Page) => page.locator('.pk-app:not([data-pk-start-frame])').waitFor();

const settings = (fields: Record<string, unknown>) =>
  JSON.stringify({ brandDefaultMigrated: true, appFontDefaultMigrated: true, ...fields });

describe('start frame', () => {
  it.each<[string, Setup, { rail: string | null; buttons: boolean }]>([
    ['first start', {}, { rail: null, buttons: false }],
    [
      'a stored theme and font, sidebar left as a rail',
      { storage: { 'pk.settings.v1': settings({ themeId: 'ink-copper', fontFamily: 'inter' }), 'pk.sidebar.pinned': '0' } },
      { rail: 'Show sidebar', buttons: false },
    ],
    [
      'the automatic theme in a dark system, a stored panel width',
      { storage: { 'pk.settings.v1': settings({ themeId: 'auto', fontFamily: 'jetbrains' }), 'pk.sidebar.width': '318' }, colorScheme: 'dark' },
      { rail: null, buttons: false },
    ],
    ['a narrow window', { viewport: { width: 600, height: 700 } }, { rail: 'Sidebar compact', buttons: false }],
    ['the desktop app', { host: true }, { rail: null, buttons: true }],
  ])('paints %s before the script runs, exactly as the application then does', async (_, setup, expected) => {
    const { context, page, problems, release } = await openHeld(setup);
    await startFrameShown(page);
    // Fonts swap in when they arrive, with or without the start frame: compare with them in.
    await page.evaluate(() => document.fonts.ready);
    const before = await paintedFrame(page);
    const frame = await page.evaluate(() => ({
      ring: document.querySelector('#pk-boot')!.getClientRects().length > 0,
      title: document.querySelector('[data-pk-start-frame] .pk-start-title')?.textContent,
      railLabel: [...document.querySelectorAll('[data-pk-start-frame] aside.is-rail')]
        .find((aside) => aside.getClientRects().length > 0)
        ?.querySelector('button')
        ?.getAttribute('aria-label') ?? null,
      buttons: document.querySelector('[data-pk-start-frame] .pk-window-buttons')!.getClientRects().length > 0,
    }));
    expect(frame).toEqual({ ring: false, title: 'Open a document to read.', railLabel: expected.rail, buttons: expected.buttons });
    if (setup.host) await expect.poll(() => page.evaluate(() => (window as unknown as { pkShown: string[] }).pkShown)).toEqual(['main']);

    release();
    await liveFrame(page);
    await page.evaluate(() => document.fonts.ready);
    expect(await paintedFrame(page)).toEqual(before);
    // One frame, one sidebar, no ring and no boot marks left behind.
    expect(
      await page.evaluate(() => ({
        frames: document.querySelectorAll('.pk-app').length,
        sidebars: document.querySelectorAll('aside').length,
        ring: document.querySelectorAll('#pk-boot').length,
        marks: [...document.documentElement.attributes].map((a) => a.name).filter((name) => name.startsWith('data-pk-boot')),
        width: document.documentElement.style.getPropertyValue('--pk-boot-sidebar-width'),
      })),
    ).toEqual({ frames: 1, sidebars: 1, ring: 0, marks: [], width: '' });
    expect(problems).toEqual([]);
    await context.close();
  });

  it('keeps the ring for a look it cannot paint exactly, until the application paints', async () => {
    const { context, page, problems, release } = await openHeld({
      storage: { 'pk.settings.v1': settings({ themeId: 'paperlark-night', fontFamily: 'spline-sans-mono', customPrimary: '#ff3366' }) },
    });
    await page.locator('#pk-boot .ring').waitFor({ state: 'visible' });
    expect(await page.locator('[data-pk-start-frame]').isVisible()).toBe(false);
    release();
    await liveFrame(page);
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--copper').trim())).toBe('#ff3366');
    expect(problems).toEqual([]);
    await context.close();
  });

  it('replays a click made before the script ran, on the live control', async () => {
    const { context, page, problems, release } = await openHeld({});
    await startFrameShown(page);
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    expect(await page.getByRole('dialog').count()).toBe(0);
    release();
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.waitFor();
    // Closing gives the focus back to the control the click landed on.
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Settings');
    expect(problems).toEqual([]);
    await context.close();
  });
});

import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { useChromiumAndServer } from './server';

const env = useChromiumAndServer();

// The page a web tab shows: a server of the test's own, on another origin than the interface.
let site: Server;
let siteOrigin = '';
let served = 0;
beforeAll(async () => {
  site = createServer((_req, res) => {
    served += 1;
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(`<!doctype html><title>Site</title><h1>Hello from the test site</h1><p id="n">visit ${served}</p>`);
  });
  await new Promise<void>((done) => site.listen(0, '127.0.0.1', done));
  siteOrigin = `http://127.0.0.1:${(site.address() as AddressInfo).port}`;
});
afterAll(() => new Promise<void>((done) => site.close(() => done())));

describe('web tab', () => {
  it('shows the page in the frame, reloads it and sizes it by the viewport presets', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1100, height: 720 } });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${env.server.origin}/?qa`);
    await page.locator('.pk-app[data-pk-initial-path]').waitFor();
    await page.evaluate((url) => window.dispatchEvent(new CustomEvent('paperlark:open-url-tab', { detail: url })), `${siteOrigin}/app/`);
    await page.locator(`.pk-open-row[data-pk-active][data-pk-path="web:${siteOrigin}/app/"]`).waitFor();

    const frame = page.frameLocator('iframe[title="Live URL preview"]');
    await frame.getByRole('heading', { name: 'Hello from the test site' }).waitFor();
    const first = await frame.locator('#n').textContent();
    expect(await page.locator('.pk-address').textContent()).toBe(`${siteOrigin}/app/`);

    await page.getByRole('button', { name: 'Reload preview' }).click();
    await frame.locator('#n', { hasNotText: first! }).waitFor();
    // The reload shortcut of the frame reaches the pane through its page event.
    const second = await frame.locator('#n').textContent();
    await page.keyboard.press('F5');
    await frame.locator('#n', { hasNotText: second! }).waitFor();

    const width = () => page.locator('iframe[title="Live URL preview"]').evaluate((el) => Math.round(el.getBoundingClientRect().width));
    expect(await width()).toBeGreaterThan(768);
    await page.getByRole('button', { name: 'Mobile' }).click();
    expect(await width()).toBe(388); // 390 px inside a 1 px border
    await page.getByRole('button', { name: 'Tablet' }).click();
    expect(await width()).toBe(766);
    await frame.getByRole('heading', { name: 'Hello from the test site' }).waitFor();
    expect(errors).toEqual([]);
    await context.close();
  });
});

import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useChromiumAndServer } from './server';

const env = useChromiumAndServer();

async function run(page: Page, command: string) {
  await page.keyboard.press('Control+Shift+P');
  await page.getByPlaceholder('Go to a file or run a command…').fill(command);
  await page.keyboard.press('Enter');
}

const toast = (page: Page, text: string) => page.locator('.pk-toasts', { hasText: text }).waitFor();

describe('the palette commands on a Markdown document', () => {
  it('copies the rendered Markdown as HTML and text, exports under the base name, and duplicates the current text', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1100, height: 720 } });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.server.origin });
    const page = await context.newPage();
    await page.goto(`${env.server.origin}/?qa&doc=md`);
    await page.locator('#pk-main-content .pk-md-article h1').first().waitFor();

    await run(page, 'Copy rendered Markdown');
    await toast(page, 'Rendered Markdown copied');
    const copied = await page.evaluate(async () => {
      const [item] = await navigator.clipboard.read();
      return { types: item!.types, html: await (await item!.getType('text/html')).text(), text: await (await item!.getType('text/plain')).text() };
    });
    expect(copied.types).toEqual(expect.arrayContaining(['text/html', 'text/plain']));
    expect(copied.html).toContain('<h1>Source notes</h1>');
    expect(copied.html).toContain('<code class="language-ts">');
    expect(copied.text.startsWith('Source notes\n\nA short note for checking the reader and the source editor.\n\n')).toBe(true);

    // The QA host's save dialog takes the proposed name: the file name without ".md".
    await run(page, 'Export as plain text');
    await toast(page, 'Exported source-notes.txt');
    await run(page, 'Export as HTML');
    await toast(page, 'Exported source-notes.html');

    // Unsaved edits go into the duplicate: it holds the text as it is now.
    await run(page, 'View: Source');
    await page.locator('#pk-main-content .cm-content').fill('# Changed, not saved\n');
    await run(page, 'Duplicate as draft');
    await toast(page, 'Duplicated as a draft');
    await expect.poll(() => page.locator('.pk-open-row[data-pk-active]').getAttribute('data-pk-path')).toMatch(/^untitled:/);
    expect(await page.locator('#pk-main-content .cm-content').textContent()).toBe('# Changed, not saved');
    await context.close();
  });
});

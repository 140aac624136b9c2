import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useChromiumAndServer } from './server';

const env = useChromiumAndServer();

async function open(query = '?qa'): Promise<{ page: Page; errors: string[]; close: () => Promise<void> }> {
  const context = await env.browser.newContext({ viewport: { width: 1100, height: 720 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${env.server.origin}/${query}`);
  await page.locator('.pk-app[data-pk-initial-path]').waitFor();
  return { page, errors, close: () => context.close() };
}

const editorText = (page: Page) =>
  page.locator('#pk-main-content .cm-content').evaluate((el) => Array.from(el.querySelectorAll('.cm-line'), (line) => line.textContent).join('\n'));
const focusInEditor = (page: Page) => page.evaluate(() => document.activeElement?.closest('.cm-editor') != null);
const loadedScripts = (page: Page) => page.evaluate(() => performance.getEntriesByType('resource').map((entry) => entry.name).filter((name) => name.endsWith('.js')));

describe('text editor', () => {
  it('loads the editor only when a text tab needs it', async () => {
    const { page, errors, close } = await open();
    expect((await loadedScripts(page)).filter((name) => /TextEditor/.test(name))).toEqual([]);
    await page.keyboard.press('Control+n');
    await page.locator('#pk-main-content [data-pk-plain-editor] .cm-editor').waitFor();
    expect((await loadedScripts(page)).some((name) => /TextEditor/.test(name))).toBe(true);
    expect(await page.locator('#pk-main-content [data-pk-density]').getAttribute('data-pk-density')).toBe('reading');
    expect(await page.locator('#pk-main-content .cm-content').getAttribute('aria-label')).toBe('Source editor');
    expect(errors).toEqual([]);
    await close();
  });

  it('indents with Tab, and after Escape lets Tab leave the editor', async () => {
    const { page, errors, close } = await open();
    await page.keyboard.press('Control+n');
    await expect.poll(() => focusInEditor(page)).toBe(true);
    await page.keyboard.type('alpha');
    await page.keyboard.press('Tab');
    expect(await editorText(page)).toBe('  alpha');
    expect(await focusInEditor(page)).toBe(true);

    await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
    expect(await focusInEditor(page)).toBe(false);
    expect(await editorText(page)).toBe('  alpha');

    // The memory clears with that Tab: back in the editor, Tab indents again.
    await page.locator('#pk-main-content .cm-content').click();
    await page.keyboard.press('End');
    await page.keyboard.press('Tab');
    expect(await editorText(page)).toBe('    alpha');
    expect(await focusInEditor(page)).toBe(true);
    expect(errors).toEqual([]);
    await close();
  });

  it('undoes and redoes from the menu events, and marks the tab dirty while typing', async () => {
    const { page, errors, close } = await open();
    await page.keyboard.press('Control+n');
    await expect.poll(() => focusInEditor(page)).toBe(true);
    await page.keyboard.type('first words');
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('paperlark:undo')));
    expect(await editorText(page)).toBe('');
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('paperlark:redo')));
    expect(await editorText(page)).toBe('first words');
    expect(await page.locator('#pk-window-title').textContent()).toBe('first words');
    expect(errors).toEqual([]);
    await close();
  });
});

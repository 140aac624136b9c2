import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { driveFind, findBar, findCounter } from './findDriver';
import { useChromiumAndServer } from './server';

const env = useChromiumAndServer();

async function open(): Promise<{ context: BrowserContext; page: Page; errors: string[] }> {
  const context = await env.browser.newContext({ viewport: { width: 1100, height: 720 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${env.server.origin}/?qa`);
  await page.locator('.pk-app[data-pk-initial-path]').waitFor();
  return { context, page, errors };
}

/** A new draft tab holding `text`. */
async function draft(page: Page, text: string) {
  await page.keyboard.press('Control+N');
  const editor = page.locator('#pk-main-content .cm-content');
  await editor.waitFor();
  await editor.fill(text);
}

const activePath = (page: Page) => page.locator('.pk-open-row[data-pk-active]').getAttribute('data-pk-path');
const marks = (page: Page) => page.locator('.pk-search-match').count();
const editorText = (page: Page) =>
  page.locator('#pk-main-content .cm-content').evaluate((el) => Array.from(el.querySelectorAll('.cm-line'), (line) => line.textContent).join('\n'));

describe('find bar', () => {
  it('finds, steps and replaces in the editor; replace all is one undo step', async () => {
    const { context, page, errors } = await open();
    await draft(page, 'Cat cat concat cat_2 CAT');
    await driveFind(page, [
      { find: 'cat', expect: '1 / 5' },
      { find: 'cat', wholeWord: true, expect: '1 / 3' },
      { find: 'cat', wholeWord: true, matchCase: true, expect: '1 / 1' },
      { find: 'cat', expect: '1 / 5' },
      { next: true, expect: '2 / 5' },
      { prev: true, expect: '1 / 5' },
      { prev: true, expect: '5 / 5' },
      { find: 'dog', expect: '0 / 0' },
      { find: 'cat', wholeWord: true, expect: '1 / 3' },
      { replace: 'dog', expect: '1 / 2' },
      { replaceAll: 'dog', expect: '0 / 0' },
    ]);
    expect(await editorText(page)).toBe('dog dog concat cat_2 dog');
    await page.keyboard.press('Escape');
    await findBar(page).waitFor({ state: 'detached' });
    await page.locator('#pk-main-content .cm-content').click();
    await page.keyboard.press('Control+Z');
    // One undo takes back the whole replace-all, and only it.
    expect(await editorText(page)).toBe('dog cat concat cat_2 CAT');
    // With the bar open but the focus in the text, a new draft still takes the focus for typing.
    await page.keyboard.press('Control+F');
    await page.locator('#pk-main-content .cm-content').click();
    await page.keyboard.press('Control+N');
    await expect.poll(() => page.evaluate(() => !!document.activeElement?.closest('#pk-main-content .cm-content'))).toBe(true);
    await expect.poll(() => page.locator('#pk-main-content .pk-editor-find [data-pk-find-bar]').count()).toBe(1);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('searches all tabs as one list, moves between tabs and leaves no marks when closed', async () => {
    const { context, page, errors } = await open();
    await draft(page, 'apple pear apple');
    const first = await activePath(page);
    await draft(page, 'plum apple');
    const second = await activePath(page);
    await page.keyboard.press('Control+1');
    expect(await activePath(page)).toBe(first);

    await page.keyboard.press('Control+F');
    await findBar(page).getByRole('button', { name: 'Search this tab only' }).click();
    await findBar(page).getByRole('button', { name: 'Searching all tabs' }).waitFor();
    await driveFind(page, [
      { find: 'apple', expect: '1 / 3' },
      { next: true, expect: '2 / 3' },
    ]);
    expect(await activePath(page)).toBe(first);
    // Text tabs lay the bar out above their text: it moves with the match to the other tab, keeping
    // its query and the focus, so Enter goes on stepping.
    await expect.poll(() => page.locator('#pk-main-content .pk-editor-find [data-pk-find-bar]').count()).toBe(1);
    await findBar(page).getByLabel('Find text').press('Enter');
    await expect.poll(() => findCounter(page).textContent()).toBe('3 / 3');
    expect(await activePath(page)).toBe(second);
    await expect.poll(() => page.locator('#pk-main-content .pk-editor-find [data-pk-find-bar]').count()).toBe(1);
    expect(await findBar(page).getByLabel('Find text').inputValue()).toBe('apple');
    expect(await marks(page)).toBeGreaterThan(0);
    await page.keyboard.press('Enter');
    await expect.poll(() => findCounter(page).textContent()).toBe('1 / 3');
    expect(await activePath(page)).toBe(first);
    await driveFind(page, [{ next: true, expect: '2 / 3' }, { next: true, expect: '3 / 3' }]);
    expect(await activePath(page)).toBe(second);
    // F3 steps the bar too, round to the first tab.
    await page.keyboard.press('F3');
    await expect.poll(() => findCounter(page).textContent()).toBe('1 / 3');
    expect(await activePath(page)).toBe(first);

    await driveFind(page, [{ close: true }]);
    expect(await marks(page)).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('finds in the Markdown reading view, and opening again starts empty with the history kept', async () => {
    const { context, page, errors } = await open();
    await page.keyboard.press('Control+Shift+P');
    await page.getByPlaceholder('Go to a file or run a command…').fill('source-notes');
    await page.keyboard.press('Enter');
    await page.locator('.pk-open-row[data-pk-active]', { hasText: 'source-notes' }).waitFor();
    if (await page.locator('#pk-main-content .pk-md-pane-source').count()) await page.keyboard.press('Control+E').catch(() => undefined);
    await page.locator('#pk-main-content .pk-md-article').waitFor();
    await driveFind(page, [
      { find: 'local', expect: '1 / 2' },
      // The word ends a list item: the next item's first word does not run into it.
      { find: 'local', wholeWord: true, matchCase: true, expect: '1 / 1' },
      { find: 'localedits', expect: '0 / 0' },
    ]);
    await findBar(page).getByLabel('Find text').fill('  local  ');
    await findBar(page).getByLabel('Find text').press('Enter');
    await driveFind(page, [{ close: true }]);
    await page.keyboard.press('Control+F');
    expect(await findBar(page).getByLabel('Find text').inputValue()).toBe('');
    expect(await findCounter(page).textContent()).toBe('0 / 0');
    expect(await page.locator('#pk-find-history option').evaluateAll((o) => o.map((x) => (x as HTMLOptionElement).value))).toEqual(['local']);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('in the split view searches the side the user is in, and keeps the query as the bar moves', async () => {
    const { context, page, errors } = await open();
    await page.keyboard.press('Control+Shift+P');
    await page.getByPlaceholder('Go to a file or run a command…').fill('source-notes');
    await page.keyboard.press('Enter');
    await page.locator('.pk-open-row[data-pk-active]', { hasText: 'source-notes' }).waitFor();
    if (!(await page.locator('#pk-main-content .pk-md-pane-source').count())) await page.locator('.pk-view-word', { hasText: 'source' }).click();
    const editor = page.locator('#pk-main-content .pk-md-pane-source .cm-content');
    await editor.click();
    // The source has eight backticks (two fences and an inline pair), the reading view two.
    await driveFind(page, [{ find: '`', expect: '1 / 8' }]);
    expect(await page.locator('#pk-main-content .pk-md-pane-source .pk-editor-find [data-pk-find-bar]').count()).toBe(1);
    await page.locator('#pk-main-content .pk-md-article p').first().click();
    await expect.poll(() => findCounter(page).textContent()).toBe('1 / 2');
    expect(await page.evaluate(() => CSS.highlights.has('search-match-active'))).toBe(true);
    await editor.click();
    await expect.poll(() => findCounter(page).textContent()).toBe('1 / 8');
    await page.keyboard.press('F3');
    await expect.poll(() => findCounter(page).textContent()).toBe('2 / 8');
    // In the reading view alone the bar floats over the content, with the same query.
    await page.locator('.pk-view-word', { hasText: 'preview' }).click();
    await page.locator('.pk-find-floating [data-pk-find-bar]').waitFor();
    expect(await findBar(page).getByLabel('Find text').inputValue()).toBe('`');
    await expect.poll(() => findCounter(page).textContent()).toBe('1 / 2');
    await page.keyboard.press('Shift+F3');
    await expect.poll(() => findCounter(page).textContent()).toBe('2 / 2');
    await page.keyboard.press('Escape');
    await findBar(page).waitFor({ state: 'detached' });
    expect(await page.evaluate(() => CSS.highlights.has('search-match-active'))).toBe(false);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('HTML: the page floats the bar below its toolbar; the source drawer places it above the source', async () => {
    const { context, page, errors } = await open();
    await page.goto(`${env.server.origin}/?qa&doc=html`);
    await page.locator('[data-pk-html-view="interactive"]').waitFor();
    await page.locator('.pk-open-row[data-pk-active]').click();
    await page.keyboard.press('Control+F');
    await page.locator('.pk-find-floating.is-html [data-pk-find-bar]').waitFor();
    await page.getByRole('button', { name: 'Toggle source' }).click();
    await page.locator('[data-pk-html-drawer] .cm-content').click();
    await page.locator('[data-pk-html-drawer] .pk-editor-find [data-pk-find-bar]').waitFor();
    await driveFind(page, [{ find: 'Local preview', expect: '1 / 2' }]);
    expect(errors).toEqual([]);
    await context.close();
  });
});

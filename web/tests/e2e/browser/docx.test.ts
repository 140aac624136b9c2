import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { driveFind, findBar } from './findDriver';
import { useChromiumAndServer, WEB_ROOT } from './server';

const env = useChromiumAndServer();
const FIXTURES = join(WEB_ROOT, 'tests', 'fixtures', 'docx');

/** The QA mode with its Word sample replaced by a fixture (or by an answer of the test's own). */
async function open(
  fixture: string | { status: number; body: string } = 'policy.docx',
  viewport = { width: 1280, height: 900 },
): Promise<{ page: Page; errors: string[]; close: () => Promise<void> }> {
  const context = await env.browser.newContext({ viewport });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.route('**/qa/report.docx', (route) =>
    typeof fixture === 'string' ? route.fulfill({ body: readFileSync(join(FIXTURES, fixture)), contentType: 'application/octet-stream' }) : route.fulfill(fixture),
  );
  await page.goto(`${env.server.origin}/?qa&doc=docx`);
  if (typeof fixture === 'string') await page.locator('#pk-main-content .layout-page').first().waitFor();
  return { page, errors, close: () => context.close() };
}

const pane = (page: Page) => page.locator('#pk-main-content [data-pk-docx-pane]');
const button = (page: Page, name: string) => pane(page).getByRole('button', { name, exact: true });

/** Selects the first occurrence of a word in the document by a DOM range. */
async function selectWord(page: Page, word: string) {
  await page.evaluate((w) => {
    const root = document.querySelector('#pk-main-content .pk-we-doc')!;
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.textContent!.indexOf(w);
      if (at < 0) continue;
      (root as HTMLElement).focus();
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + w.length);
      const sel = getSelection()!;
      sel.removeAllRanges();
      sel.addRange(range);
      return;
    }
    throw new Error(`no ${w}`);
  }, word);
  await page.waitForTimeout(100);
}

describe('Word pane', () => {
  it('shows a real document as pages and formats the selection from the toolbar', async () => {
    const { page, errors, close } = await open();
    expect(await pane(page).locator('.layout-page').count()).toBeGreaterThan(3);
    await expect.poll(() => pane(page).locator('.pk-we-doc').innerText()).toContain('Packaging notes');
    // The package's picture is shown (its address lives as long as the document).
    await expect.poll(() => pane(page).locator('img.pk-we-image').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
    // Tracked changes and the comment are shown, not dropped.
    expect(await pane(page).locator('.pk-we-ins').innerText()).toContain('added this clause');
    expect(await pane(page).locator('.pk-we-del').innerText()).toContain('removed this one');

    await selectWord(page, 'maintainer');
    expect(await button(page, 'B').getAttribute('aria-pressed')).toBe('false');
    await button(page, 'B').click();
    await expect.poll(() => button(page, 'B').getAttribute('aria-pressed')).toBe('true');
    expect(await pane(page).locator('.pk-we-doc strong', { hasText: 'maintainer' }).count()).toBe(1);
    await button(page, 'I').click();
    await expect.poll(() => button(page, 'I').getAttribute('aria-pressed')).toBe('true');
    // The tab is marked modified.
    await expect.poll(() => page.locator('[data-pk-statusbar]').innerText()).toContain('unsaved');
    expect(errors).toEqual([]);
    await close();
  });

  it('shows 11 for 22 half-points and applies 24 when 12 is chosen (a new Word document)', async () => {
    const { page, errors, close } = await open();
    await page.getByRole('button', { name: /new/i }).first().click();
    await page.getByText('New DOCX', { exact: true }).click();
    await expect.poll(() => page.locator('#pk-main-content .layout-page').count()).toBe(1);
    await page.locator('#pk-main-content .pk-we-doc').click();
    const size = pane(page).getByRole('button', { name: '11', exact: true });
    await size.waitFor();
    await page.keyboard.type('Hello');
    await page.keyboard.press('Shift+Home');
    await size.click();
    await page.getByRole('menuitem', { name: '12', exact: true }).click();
    await expect.poll(() => pane(page).getByRole('button', { name: '12', exact: true }).count()).toBe(1);
    expect(await pane(page).locator('.pk-we-doc span[style*="font-size: 12pt"]').innerText()).toBe('Hello');
    expect(errors).toEqual([]);
    await close();
  });

  it('finds within paragraphs only, replaces with nothing, and replaces all from the end', async () => {
    const { page, errors, close } = await open();
    await pane(page).locator('.pk-we-doc').click({ position: { x: 5, y: 5 } });
    // "Packaging notes" ends one paragraph and "Packages built" starts the next.
    await driveFind(page, [{ find: 'notes Packages', expect: '0 / 0' }]);
    const count = (word: string) =>
      page.evaluate((w) => {
        let n = 0;
        for (const p of document.querySelectorAll('#pk-main-content .pk-we-doc p')) {
          const clone = p.cloneNode(true) as HTMLElement;
          clone.querySelectorAll('.pk-we-opaque, .pk-we-marker').forEach((el) => el.remove());
          n += (clone.textContent ?? '').split(w).length - 1;
        }
        return n;
      }, word);
    const words = await count('Debian');
    expect(words).toBeGreaterThan(3);
    await driveFind(page, [{ find: 'Debian', matchCase: true, expect: `1 / ${words}` }, { next: true, expect: `2 / ${words}` }, { replace: '', expect: `2 / ${words - 1}` }]);
    expect(await count('Debian')).toBe(words - 1);
    const runtime = await count('runtime');
    await driveFind(page, [{ replaceAll: 'runtime', expect: '0 / 0' }]);
    expect(await count('runtime')).toBe(runtime + words - 1);
    expect(await count('Debian')).toBe(0);
    await driveFind(page, [{ close: true }]);
    expect(await pane(page).locator('.pk-docx-search-match, .pk-docx-search-active').count()).toBe(0);
    expect(errors).toEqual([]);
    await close();
  });

  it('zooms with Ctrl+wheel between 50 % and 200 %', async () => {
    const { page, errors, close } = await open();
    const zoom = button(page, 'Reset zoom');
    await pane(page).hover();
    await page.keyboard.down('Control');
    for (let i = 0; i < 15; i++) await page.mouse.wheel(0, 100);
    await expect.poll(() => zoom.innerText()).toBe('50%');
    for (let i = 0; i < 20; i++) await page.mouse.wheel(0, -100);
    await expect.poll(() => zoom.innerText()).toBe('200%');
    await page.keyboard.up('Control');
    await zoom.click();
    expect(await zoom.innerText()).toBe('100%');
    expect(errors).toEqual([]);
    await close();
  });

  it('sets the page size and margins in page setup', async () => {
    const { page, errors, close } = await open();
    const firstPage = pane(page).locator('.layout-page').first();
    expect(Math.round((await firstPage.boundingBox())!.width)).toBe(816);
    await pane(page).getByRole('button', { name: 'More', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Page setup…' }).click();
    const dialog = page.getByRole('dialog', { name: 'Page setup' });
    await dialog.getByLabel('Paper size').selectOption('A4');
    await dialog.getByLabel('Orientation').selectOption('landscape');
    await dialog.getByLabel('Left').fill('0.5');
    await dialog.getByRole('button', { name: 'Apply' }).click();
    await expect.poll(async () => Math.round((await firstPage.boundingBox())!.width)).toBe(1123);
    await expect.poll(() => page.locator('[data-pk-statusbar]').innerText()).toContain('unsaved');
    // Margins that leave no room for text cannot be applied.
    await pane(page).getByRole('button', { name: 'More', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Page setup…' }).click();
    await dialog.getByLabel('Left').fill('11');
    expect(await dialog.getByRole('button', { name: 'Apply' }).isDisabled()).toBe(true);
    expect(errors).toEqual([]);
    await close();
  });

  it('indents list paragraphs by their list level: the marker hangs before the text, wrapped lines start under the text', async () => {
    const { page, errors, close } = await open();
    // pandoc's lists set no indentation on the paragraphs; their levels say 720 twips with 480 hanging.
    const layout = await pane(page).locator('.pk-we-doc p:has(> .pk-we-marker)').first().evaluate((p) => {
      const scale = p.getBoundingClientRect().width / (p as HTMLElement).offsetWidth;
      const box = p.getBoundingClientRect();
      const marker = p.querySelector('.pk-we-marker')!.getBoundingClientRect();
      return [Math.round((marker.left - box.left) / scale), Math.round((marker.right - box.left) / scale), getComputedStyle(p).paddingLeft];
    });
    expect(layout).toEqual([16, 48, '48px']);
    expect(errors).toEqual([]);
    await close();
  });

  it('keeps the find bar below the toolbar when a narrow window wraps it', async () => {
    const { page, errors, close } = await open('policy.docx', { width: 900, height: 700 });
    const toolbar = pane(page).locator('.pk-docx-toolbar');
    await page.keyboard.press('Control+F');
    await findBar(page).waitFor();
    await expect.poll(async () => (await findBar(page).boundingBox())!.y).toBeGreaterThanOrEqual(await toolbar.evaluate((el) => el.getBoundingClientRect().bottom));
    // The toolbar did wrap here: a bar at the one-row offset would cover its second row.
    expect((await toolbar.boundingBox())!.height).toBeGreaterThan(50);
    expect(errors).toEqual([]);
    await close();
  });

  it.each([
    [{ status: 404, body: 'missing' }, 'DOCX error: could not load Word document (404)'],
    [{ status: 200, body: 'not a zip at all' }, 'DOCX error: could not load Word document (the file is not a Word document: not a ZIP package, or a damaged one)'],
    [{ status: 200, body: '' }, 'DOCX error: could not load Word document (the file is empty)'],
  ])('says why a document cannot be shown (%o)', async (answer, text) => {
    const { page, errors, close } = await open(answer);
    await expect.poll(() => pane(page).getByRole('alert').innerText()).toContain(text);
    expect(errors).toEqual([]);
    await close();
  });

  it('shows a Chinese document on its pages, without the read-only fallback', async () => {
    const { page, errors, close } = await open('chinese.docx');
    await expect.poll(() => pane(page).locator('.pk-we-doc').innerText()).toContain('每个软件包都应当提供版权信息');
    // The guard's checks run for about four seconds after the view is ready.
    await new Promise((resolve) => setTimeout(resolve, 4200));
    expect(await pane(page).getByRole('note', { name: 'DOCX text fallback' }).count()).toBe(0);
    expect(errors).toEqual([]);
    await close();
  });
});

import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useChromiumAndServer } from './server';

const env = useChromiumAndServer();

const MD = 'D:\\Paperlark QA\\source-notes.md';
const TXT = 'D:\\Paperlark QA\\scratch.txt';
const HTML = 'D:\\Paperlark QA\\local-preview.html';

async function open(query = '?qa'): Promise<{ context: BrowserContext; page: Page; errors: string[] }> {
  const context = await env.browser.newContext({ viewport: { width: 1100, height: 720 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${env.server.origin}/${query}`);
  await page.locator('.pk-app[data-pk-initial-path]').waitFor();
  return { context, page, errors };
}

/** Opens the three text samples through the palette's recent entries, in order md, html, txt. */
async function openSamples(page: Page) {
  for (const name of ['source-notes', 'local-preview', 'scratch']) {
    await page.keyboard.press('Control+Shift+P');
    await page.getByPlaceholder('Go to a file or run a command…').fill(name);
    await page.keyboard.press('Enter');
    await page.locator('.pk-open-row[data-pk-active] .pk-open-name', { hasText: name }).waitFor();
  }
}

/** The text of the active tab's editor (its lines, as drawn; the samples are short). */
const editorText = (page: Page) =>
  page.locator('#pk-main-content [data-pk-plain-editor] .cm-content').evaluate((el) => Array.from(el.querySelectorAll('.cm-line'), (line) => line.textContent).join('\n'));

const activePath = (page: Page) => page.locator('.pk-open-row[data-pk-active]').getAttribute('data-pk-path');
const tabPaths = (page: Page) => page.locator('.pk-open-row').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-pk-path')));

describe('tabs', () => {
  it('opens the samples, switches with Ctrl+Tab and Ctrl+digits, closes and reopens', async () => {
    const { context, page, errors } = await open();
    await openSamples(page);
    expect(await tabPaths(page)).toEqual([MD, HTML, TXT]);
    expect(await activePath(page)).toBe(TXT);
    expect(await page.locator('#pk-main-content').getAttribute('data-pk-path')).toBe(TXT);
    expect(await page.locator('#pk-window-title').textContent()).toBe('scratch.txt');

    await page.keyboard.press('Control+Tab');
    expect(await activePath(page)).toBe(MD);
    await page.keyboard.press('Control+Shift+Tab');
    expect(await activePath(page)).toBe(TXT);
    await page.keyboard.press('Control+2');
    expect(await activePath(page)).toBe(HTML);
    await page.keyboard.press('Control+9');
    expect(await activePath(page)).toBe(TXT);
    await page.keyboard.press('Control+5');
    expect(await activePath(page)).toBe(TXT);

    // A dirty text tab closes without asking; reopening brings its edits back.
    await page.locator('[data-pk-plain-editor] .cm-content').fill('Scratch pad, edited');
    expect(await page.locator('.pk-open-row[data-pk-active]').getAttribute('data-pk-dirty')).toBe('true');
    await page.locator('#pk-main-content').click();
    await page.keyboard.press('Control+w');
    expect(await tabPaths(page)).toEqual([MD, HTML]);
    await page.getByText('Open a document to read.').waitFor();
    await page.keyboard.press('Control+Shift+T');
    await page.locator(`.pk-open-row[data-pk-active]`).waitFor();
    expect(await activePath(page)).toBe(TXT);
    expect(await editorText(page)).toBe('Scratch pad, edited');
    expect(await page.locator('[data-pk-status-counts]').textContent()).toBe('3 words19 chars~1 min read');

    // Dragging a row onto the lower half of another moves it after that one.
    const target = page.locator(`.pk-open-row[data-pk-path="${TXT.replace(/\\/g, '\\\\')}"]`);
    const box = (await target.boundingBox())!;
    await page.locator('.pk-open-row').first().dragTo(target, { targetPosition: { x: 20, y: box.height - 4 } });
    expect(await tabPaths(page)).toEqual([HTML, TXT, MD]);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('shows the refusal for unsupported files, and an HTML sample in its view', async () => {
    const { context, page } = await open('?qa&doc=html');
    await page.locator('.pk-open-row[data-pk-active]').waitFor();
    await page.locator('[data-pk-html-view="interactive"] iframe[title="Interactive HTML preview"]').waitFor();
    await page.evaluate(() => (window as unknown as { pkQaOpen: (p: string) => Promise<boolean> }).pkQaOpen('D:\\x\\Budget.xlsx'));
    const dialog = page.getByRole('alertdialog', { name: 'Couldn’t open that' });
    await dialog.waitFor();
    expect(await dialog.locator('[data-pk-error-text]').textContent()).toBe(
      "Paperlark can't open XLSX files yet. Supported: Markdown, TXT, HTML, DOCX, PDF, and images (PNG, JPG, WEBP, GIF, BMP, SVG, ICO, AVIF).",
    );
    await page.getByRole('button', { name: 'Close error' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect(await page.locator('.pk-open-row').count()).toBe(1);

    await page.getByRole('button', { name: 'File', exact: true }).waitFor();
    await page.keyboard.press('Control+Shift+P');
    await page.getByPlaceholder('Go to a file or run a command…').fill('open url');
    await page.keyboard.press('Enter');
    const url = page.getByRole('dialog', { name: 'Open URL' });
    await url.getByRole('textbox').fill('example');
    await url.getByRole('textbox').press('Enter');
    await url.getByText('Enter an http(s) URL, localhost preview, or bare domain.').waitFor();
    await url.getByRole('textbox').fill('localhost:5173');
    await url.getByRole('textbox').press('Enter');
    await page.locator('.pk-open-row[data-pk-active][data-pk-path="web:http://localhost:5173/"]').waitFor();
    expect(await page.locator('#pk-window-title').textContent()).toBe('Live: localhost:5173');
    expect(await page.evaluate(() => localStorage.getItem('paperlark:recent-urls'))).toBe('["http://localhost:5173/"]');
    expect(await page.locator('.pk-menubar button').count()).toBe(0);
    await context.close();
  });
});

describe('markdown source view', () => {
  it('shows the source editor beside the reading view, and edits reach the preview', async () => {
    const { context, page, errors } = await open();
    await page.keyboard.press('Control+o');
    await page.locator('.pk-md-pane-preview h1').waitFor();
    expect(await activePath(page)).toBe(MD);
    expect(await page.locator('.pk-md-pane-source').count()).toBe(0);
    await page.getByRole('switch').click();
    const source = page.locator('.pk-md-pane-source .cm-content');
    await source.waitFor();
    // The back-to-top button stays on the reading side.
    const [top, preview] = await Promise.all([page.getByRole('button', { name: 'Back to top' }).boundingBox(), page.locator('.pk-md-pane-preview').boundingBox()]);
    expect(top!.x + top!.width).toBeLessThanOrEqual(preview!.x + preview!.width);
    expect(top!.y + top!.height).toBeLessThanOrEqual(preview!.y + preview!.height);
    await source.click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('\n\n## Added in source\n');
    await page.locator('.pk-md-pane-preview h2', { hasText: 'Added in source' }).waitFor();
    expect(await page.locator('.pk-open-row[data-pk-active]').getAttribute('data-pk-dirty')).toBe('true');
    await page.getByRole('switch').click();
    await source.waitFor({ state: 'detached' });
    expect(await page.locator('.pk-md-pane-preview h2', { hasText: 'Added in source' }).count()).toBe(1);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe('view state', () => {
  it('brings a tab back at the scroll offset it was left at', async () => {
    const { context, page } = await open();
    await page.keyboard.press('Control+n');
    await page.locator('[data-pk-plain-editor] .cm-content').fill(Array.from({ length: 300 }, (_, i) => `line ${i}`).join('\n'));
    const scroller = page.locator('#pk-main-content .cm-scroller');
    await scroller.evaluate((el) => {
      el.scrollTop = 600;
      el.dispatchEvent(new Event('scroll'));
    });
    // The editor may correct the offset once it has measured the lines it scrolled to.
    await page.waitForTimeout(200);
    const left = await scroller.evaluate((el) => el.scrollTop);
    expect(left).toBeGreaterThanOrEqual(600);
    await page.locator('#pk-main-content').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+n');
    await page.keyboard.press('Control+1');
    await expect.poll(() => page.locator('#pk-main-content .cm-scroller').evaluate((el) => el.scrollTop)).toBe(left);
    await context.close();
  });
});

describe('palette, help, toasts and distraction-free mode', () => {
  it('filters and runs a palette command', async () => {
    const { context, page } = await open();
    await page.keyboard.press('Control+Shift+P');
    const palette = page.getByRole('dialog', { name: 'Command palette' });
    await palette.getByPlaceholder('Go to a file or run a command…').fill('ne');
    const labels = await palette.locator('.pk-palette-label').allTextContents();
    expect(labels[0]).toBe('New text document');
    expect(labels).not.toContain('Duplicate as draft');
    expect(labels.indexOf('Open file…')).toBeGreaterThan(0);
    await palette.getByPlaceholder('Go to a file or run a command…').fill('zzzq');
    await palette.getByText('No matches.').waitFor();
    await palette.getByPlaceholder('Go to a file or run a command…').fill('ne');
    await page.keyboard.press('Enter');
    await palette.waitFor({ state: 'detached' });
    expect(await activePath(page)).toBe('untitled:1');
    expect(await page.locator('#pk-window-title').textContent()).toBe('Untitled');
    await context.close();
  });

  it('opens the shortcut sheet with "?" except while typing in a text field', async () => {
    const { context, page } = await open();
    await page.keyboard.press('Shift+Slash');
    const help = page.getByRole('dialog', { name: 'Keyboard shortcuts' });
    await help.getByText('Jump to tab (9 = last)').waitFor();
    await page.keyboard.press('Escape');
    await help.waitFor({ state: 'detached' });
    await page.keyboard.press('Control+n');
    await expect.poll(() => page.evaluate(() => document.activeElement?.closest('[data-pk-plain-editor]') != null)).toBe(true);
    await page.keyboard.type('why?');
    expect(await editorText(page)).toBe('why?');
    expect(await help.count()).toBe(0);
    expect(await page.locator('#pk-window-title').textContent()).toBe('why?');
    await context.close();
  });

  it('keeps at most four toasts', async () => {
    const { context, page } = await open('?qa&doc=txt');
    await page.locator('.pk-open-row[data-pk-active]').waitFor();
    await page.locator('#pk-main-content').click();
    for (let i = 0; i < 5; i += 1) await page.keyboard.press('Control+s');
    await expect.poll(() => page.locator('.pk-toast').count()).toBe(4);
    expect(await page.locator('.pk-toast-text').first().textContent()).toMatch(/^Saved /);
    await context.close();
  });

  it('saves a draft under a name taken from its text, and the tab becomes that file', async () => {
    const { context, page, errors } = await open('?qa');
    await page.keyboard.press('Control+n');
    await expect.poll(() => page.evaluate(() => document.activeElement?.closest('[data-pk-plain-editor]') != null)).toBe(true);
    await page.keyboard.type('Meeting notes: Q3 plan');
    await page.keyboard.press('Control+s');
    await page.getByText('Saved Meeting notes.txt').waitFor();
    expect(await page.locator('#pk-window-title').textContent()).toBe('Meeting notes.txt');
    expect(await page.locator('[data-pk-status-save]').isEnabled()).toBe(true);
    expect(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('pk.draft.')))).toEqual([]);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('enters distraction-free mode with Ctrl+Shift+F and leaves it with Escape', async () => {
    const { context, page } = await open('?qa&doc=md');
    await page.locator('.pk-open-row[data-pk-active]').waitFor();
    await page.keyboard.press('Control+Shift+F');
    await page.getByText('Distraction-free — press Esc or Ctrl+Shift+F to exit').waitFor();
    expect(await page.locator('[data-pk-titlebar]').count()).toBe(0);
    expect(await page.locator('[data-pk-statusbar]').count()).toBe(0);
    expect(await page.locator('.pk-sidebar').isVisible()).toBe(false);
    await page.keyboard.press('Escape');
    await page.locator('[data-pk-titlebar]').waitFor();
    expect(await page.locator('[data-pk-statusbar]').count()).toBe(1);
    expect(await page.locator('.pk-sidebar').isVisible()).toBe(true);
    await context.close();
  });
});

import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { buildSplitHarness } from './fixtures/split-harness/build';
import { useChromiumAndServer } from './server';

const env = useChromiumAndServer(buildSplitHarness);

async function open(text: string, source = true, width = 1200): Promise<{ page: Page; errors: string[]; close(): Promise<void> }> {
  const context = await env.browser.newContext({ viewport: { width, height: 800 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${env.server.origin}/`);
  await page.waitForFunction(() => 'pkSplit' in window);
  await page.evaluate(([t, s]) => (window as any).pkSplit.mount(t, s), [text, source] as const);
  await page.locator('.pk-md-article .pk-md-block').first().waitFor();
  if (source) await page.locator('.pk-md-pane-source .cm-content').waitFor();
  return { page, errors, close: () => context.close() };
}

/** Paragraph i starts with "P<i>:" and sits alone on line 2i + 1; a heading every 40 blocks. */
function longDocument(blocks: number): string {
  const out: string[] = [];
  for (let i = 0; i < blocks; i += 1) {
    if (i % 40 === 0) out.push(`## H${i}: section ${i / 40}`);
    else out.push(`P${i}: ${'words that wrap across the width of the pane '.repeat(1 + (i % 9))}`);
  }
  return out.join('\n\n');
}

/** The label ("P12" or "H40") of the first non-blank source line at or below the editor's top + 12 px. */
function editorTopLabel(page: Page): Promise<string | null> {
  return page.evaluate(() => {
    const scroller = document.querySelector('.pk-md-pane-source .cm-scroller')!;
    const box = scroller.getBoundingClientRect();
    const x = document.querySelector('.pk-md-pane-source .cm-line')!.getBoundingClientRect().left + 4;
    let line = document.elementFromPoint(x, box.top + 12)?.closest('.cm-line') ?? null;
    const label = (el: Element) => (el.textContent ?? '').replace(/^#+ /, '');
    while (line && !/^(P|H)\d+:/.test(label(line))) line = line.nextElementSibling;
    return line ? label(line).split(':')[0] : null;
  });
}

/** The label of the line holding the editor's cursor. */
function editorCursorLabel(page: Page): Promise<string | null> {
  return page.evaluate(() => {
    const node = window.getSelection()?.focusNode ?? null;
    const element = node instanceof Element ? node : node?.parentElement;
    const line = element?.closest('.pk-md-pane-source .cm-line');
    return line ? (line.textContent ?? '').replace(/^#+ /, '').split(':')[0] : null;
  });
}

/** Where the preview block of a label sits, in px below the top of the reading view's scroller. */
function previewOffset(page: Page, label: string): Promise<number | null> {
  return page.evaluate((l) => {
    const scroller = document.querySelector('.pk-md-pane-preview')!;
    const block = [...document.querySelectorAll('.pk-md-article .pk-md-block')].find((b) => (b.textContent ?? '').startsWith(`${l}:`));
    return block ? Math.round(block.getBoundingClientRect().top - scroller.getBoundingClientRect().top) : null;
  }, label);
}

/**
 * Scrolls the reading view down a screen at a time, as a reader would, until a block holding `text`
 * is in the page (the view builds its runs as they come near).
 */
async function scrollPreviewTo(page: Page, text: string): Promise<void> {
  await page.evaluate(async (t) => {
    const scroller = document.querySelector('.pk-md-pane-preview')!;
    const frame = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const has = () => [...document.querySelectorAll('.pk-md-article .pk-md-block')].some((b) => (b.textContent ?? '').includes(t));
    for (let i = 0; i < 200 && !has(); i += 1) {
      scroller.scrollTop += scroller.clientHeight * 0.9;
      await frame();
    }
  }, text);
}

/** Resolves once both scrollers have kept still for a while. */
async function settled(page: Page): Promise<void> {
  await page.evaluate(
    () =>
      new Promise<void>((done) => {
        const read = () =>
          ['.pk-md-pane-preview', '.pk-md-pane-source .cm-scroller'].map((s) => document.querySelector(s)?.scrollTop ?? 0).join(',');
        let last = read();
        let still = 0;
        const timer = setInterval(() => {
          const now = read();
          still = now === last ? still + 1 : 0;
          last = now;
          if (still >= 6) {
            clearInterval(timer);
            done();
          }
        }, 50);
      }),
  );
}

const scrollEditorTo = (page: Page, fraction: number) =>
  page.evaluate((f) => {
    const scroller = document.querySelector('.pk-md-pane-source .cm-scroller')!;
    scroller.scrollTop = f * (scroller.scrollHeight - scroller.clientHeight);
  }, fraction);

describe('split view', () => {
  it('re-renders the reading view once, 150 ms after the last keystroke', async () => {
    const { page, errors, close } = await open('# Typing\n\nFirst paragraph.');
    await page.evaluate(() => {
      const log = ((window as any).pkLog = { keys: [] as number[], commits: [] as number[] });
      window.addEventListener('keydown', () => log.keys.push(performance.now()), true);
      new MutationObserver(() => log.commits.push(performance.now())).observe(document.querySelector('.pk-md-article')!, {
        subtree: true,
        childList: true,
        characterData: true,
      });
    });
    await page.locator('.pk-md-pane-source .cm-content').click();
    await page.keyboard.press('Control+End');
    await page.evaluate(() => ((window as any).pkLog.keys.length = 0));
    await page.keyboard.type(' Typed words', { delay: 40 });
    await page.locator('.pk-md-article p', { hasText: 'First paragraph. Typed words' }).waitFor();
    await page.waitForTimeout(400);
    const { keys, commits } = await page.evaluate(() => (window as any).pkLog as { keys: number[]; commits: number[] });
    expect(keys.length).toBe(' Typed words'.length);
    // Every render comes at least 150 ms after the keystroke before it, so only a pause of that
    // length while typing (a busy machine can make one) gives a render before the last one.
    for (const commit of commits) expect(commit - keys.filter((key) => key < commit).at(-1)!).toBeGreaterThanOrEqual(150);
    const pauses = keys.slice(1).filter((key, i) => key - keys[i] >= 150).length;
    expect(commits.length).toBeGreaterThanOrEqual(1);
    expect(commits.length).toBeLessThanOrEqual(1 + pauses);
    expect(commits.at(-1)! - keys.at(-1)!).toBeLessThan(500);
    expect(await page.evaluate(() => (window as any).pkSplit.text())).toBe('# Typing\n\nFirst paragraph. Typed words');
    expect(errors).toEqual([]);
    await close();
  });

  it('scrolls the reading view with the source, to the block of the top line, also far into a long document', async () => {
    const { page, errors, close } = await open(longDocument(4000));
    // Straight away, while the end of the document is still being parsed, then at points down to the
    // last third and back.
    const seen: Array<[number, string | null, number | null]> = [];
    for (const fraction of [0.8, 0.35, 0.7, 0.93, 0.1]) {
      await scrollEditorTo(page, fraction);
      await settled(page);
      const label = await editorTopLabel(page);
      seen.push([fraction, label, label ? await previewOffset(page, label) : null]);
    }
    for (const [fraction, label, offset] of seen) {
      expect(label, `at ${fraction}`).toMatch(/^(P|H)\d+$/);
      expect(Math.abs(offset! - 24), `${label} at ${fraction} sits ${offset} px down`).toBeLessThanOrEqual(2);
    }
    expect(errors).toEqual([]);
    await close();
  });

  it('moves the source with the reading view only while the source does not have the focus', async () => {
    const { page, errors, close } = await open(longDocument(600));
    const editorTop = () => page.evaluate(() => document.querySelector('.pk-md-pane-source .cm-scroller')!.scrollTop);
    const scrollPreview = (by: number) => page.evaluate((d) => (document.querySelector('.pk-md-pane-preview')!.scrollTop += d), by);
    await page.locator('.pk-md-pane-source .cm-content').click();
    await settled(page);
    const before = await editorTop();
    await page.mouse.move(200, 400);
    await page.mouse.wheel(0, 3000);
    await scrollPreview(2000);
    await settled(page);
    expect(await editorTop()).toBe(before);

    // Without the focus the source follows, and keeps the block at the preview's top in view.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await scrollPreview(4000);
    await settled(page);
    expect(await editorTop()).toBeGreaterThan(before + 1000);
    const top = await page.evaluate(() => {
      const scroller = document.querySelector('.pk-md-pane-preview')!.getBoundingClientRect();
      const block = [...document.querySelectorAll('.pk-md-article .pk-md-block')].find((b) => b.getBoundingClientRect().bottom >= scroller.top + 24)!;
      return block.textContent!.split(':')[0];
    });
    expect(await editorCursorLabel(page)).toBe(top);
    expect(errors).toEqual([]);
    await close();
  });

  it('moves the source to a clicked paragraph, not for a click on a link', async () => {
    const text = `${longDocument(200)}\n\nP900: a paragraph [with a link](https://example.org/) inside.\n\nP901: the end.`;
    const { page, errors, close } = await open(text);
    const paragraph = page.locator('.pk-md-article p', { hasText: 'P150:' });
    await scrollPreviewTo(page, 'P150:');
    await paragraph.scrollIntoViewIfNeeded();
    await paragraph.click({ position: { x: 5, y: 5 } });
    await page.waitForFunction(() => document.activeElement?.closest('.pk-md-pane-source') != null);
    expect(await editorCursorLabel(page)).toBe('P150');
    await settled(page);
    // The clicked line is in the middle of the source.
    const where = await page.evaluate(() => {
      const scroller = document.querySelector('.pk-md-pane-source .cm-scroller')!.getBoundingClientRect();
      const line = [...document.querySelectorAll('.pk-md-pane-source .cm-line')].find((l) => l.textContent!.startsWith('P150:'))!;
      return (line.getBoundingClientRect().top - scroller.top) / scroller.height;
    });
    expect(where).toBeGreaterThan(0.2);
    expect(where).toBeLessThan(0.8);

    const link = page.locator('.pk-md-article a', { hasText: 'with a link' });
    await scrollPreviewTo(page, 'with a link');
    await link.scrollIntoViewIfNeeded();
    await settled(page);
    await link.click();
    await page.waitForTimeout(300);
    expect(await editorCursorLabel(page)).toBe('P150');
    expect(page.url()).toBe(`${env.server.origin}/`);
    expect(errors).toEqual([]);
    await close();
  });
});

describe('source drawer', () => {
  it('clamps the divider, expands and restores, and jumps from the outline', async () => {
    const { page, errors, close } = await open(longDocument(120), true, 1000);
    const drawerWidth = () => page.locator('.pk-md-pane-source').evaluate((el) => Math.round(el.getBoundingClientRect().width));
    expect(await drawerWidth()).toBe(420);
    const divider = page.getByRole('separator', { name: 'Resize markdown source drawer' });
    const box = (await divider.boundingBox())!;
    await page.mouse.move(box.x + 3, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(990, box.y + 100, { steps: 4 });
    expect(await drawerWidth()).toBe(300);
    await page.mouse.move(10, box.y + 100, { steps: 4 });
    await page.mouse.up();
    expect(await drawerWidth()).toBe(680);

    await page.getByRole('button', { name: 'Expand markdown source' }).click();
    expect(await page.locator('.pk-md-pane-preview').isHidden()).toBe(true);
    expect(await divider.count()).toBe(0);
    expect(await drawerWidth()).toBe(1000);
    await page.getByRole('button', { name: 'Restore markdown split' }).click();
    expect(await drawerWidth()).toBe(680);

    const focus = page.getByRole('button', { name: 'focus' });
    await focus.click();
    expect(await focus.getAttribute('aria-pressed')).toBe('true');

    await page.getByRole('button', { name: 'outline', exact: true }).click();
    const entries = page.getByRole('menu', { name: 'outline' }).getByRole('menuitem');
    expect(await entries.count()).toBe(3);
    await entries.nth(2).click();
    await page.waitForFunction(() => document.activeElement?.closest('.pk-md-pane-source') != null);
    expect(await editorCursorLabel(page)).toBe('H80');

    // Find goes to the side in use; the source comes back where it was.
    const kind = () => page.evaluate(() => (window as any).pkSplit.provider()?.kind ?? null);
    expect(await kind()).toBe('source');
    await page.evaluate(() => (window as any).pkSplit.showSource(false));
    await page.locator('.pk-md-pane-source').waitFor({ state: 'detached' });
    expect(await kind()).toBe('markdown-preview');
    await page.evaluate(() => (window as any).pkSplit.showSource(true));
    await page.locator('.pk-md-pane-source .cm-content').waitFor();
    await page.waitForFunction(() => document.activeElement?.closest('.pk-md-pane-source') != null);
    expect(await editorCursorLabel(page)).toBe('H80');
    expect(await kind()).toBe('source');
    expect(errors).toEqual([]);
    await close();
  });
});

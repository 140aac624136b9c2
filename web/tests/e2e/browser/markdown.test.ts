import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { buildMarkdownHarness } from './fixtures/markdown-harness/build';
import { WEB_ROOT, useChromiumAndServer } from './server';

const fixture = (name: string) => readFileSync(join(WEB_ROOT, 'tests', 'fixtures', 'markdown', name), 'utf8');

const env = useChromiumAndServer(buildMarkdownHarness);

interface Opened {
  page: Page;
  errors: string[];
  dialogs: string[];
  close(): Promise<void>;
}

async function open(text: string, watch?: (page: Page) => void): Promise<Opened> {
  const context = await env.browser.newContext({ viewport: { width: 1000, height: 760 } });
  const page = await context.newPage();
  watch?.(page);
  const errors: string[] = [];
  const dialogs: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    void dialog.dismiss();
  });
  // Anything that runs injected script in the page records itself here.
  await page.addInitScript(() => {
    (window as unknown as { pwned: string[] }).pwned = [];
  });
  await page.goto(`${env.server.origin}/`);
  await page.waitForFunction(() => 'pkHarness' in window);
  await page.evaluate((t) => (window as any).pkHarness.mount(t), text);
  return { page, errors, dialogs, close: () => context.close() };
}

describe('markdown reading view', () => {
  it('highlights code in both themes without re-highlighting, with anchors, footnotes and links', async () => {
    const { page, errors, close } = await open(fixture('readme.md'));
    await page.waitForFunction(() => document.querySelectorAll('.shiki-host .shiki').length === 5, null, { timeout: 30_000 });
    const comment = page.locator('.shiki-host span', { hasText: '// Rebuild on every change' }).first();
    const colours = async () => comment.evaluate((el) => getComputedStyle(el).color);
    const light = await colours();
    // Tag the highlighted elements: a re-highlight would replace them.
    await page.evaluate(() => document.querySelectorAll('.shiki-host .shiki').forEach((el) => ((el as any).pkTag = true)));
    await page.evaluate(() => (window as any).pkHarness.setTheme('dark'));
    const dark = await colours();
    expect(light).not.toBe(dark);
    // The same elements, restyled by the theme attribute alone.
    await page.waitForTimeout(200);
    expect(await page.evaluate(() => [...document.querySelectorAll('.shiki-host .shiki')].every((el) => (el as any).pkTag === true))).toBe(true);
    expect(await page.locator('.pk-md-code-lang').allTextContents()).toEqual(['sh', 'json', 'ts', 'python', 'rust']);

    const ids = await page.locator('.pk-md-heading').evaluateAll((els) => els.map((el) => el.id));
    expect(ids).toEqual(['lantern', 'install', 'configuration', 'embedding', 'intro', 'intro-1']);
    expect(await page.locator('[data-pk-toc-marker] a').evaluateAll((els) => els.map((a) => a.getAttribute('href')))).toContain('#intro-1');
    expect(await page.locator('#fnref-history a').textContent()).toBe('[1]');
    expect(await page.locator('#fn-history').textContent()).toContain('Wick');
    expect(await page.getByRole('checkbox', { name: 'Completed task' }).count()).toBe(1);
    const link = page.locator('a', { hasText: 'the website' });
    expect(await link.getAttribute('title')).toBe('Ctrl+Click to follow link');
    await link.click();
    expect(page.url()).toBe(`${env.server.origin}/`);
    expect(await page.locator('[data-md-line="1"] h1').count()).toBe(1);
    expect(errors).toEqual([]);
    await close();
  });

  it('typesets math and draws diagrams trimmed to their content', async () => {
    const { page, errors, close } = await open(fixture('notes.md'));
    await page.waitForFunction(() => document.querySelectorAll('.pk-mermaid svg').length === 2, null, { timeout: 45_000 });
    await page.waitForFunction(() => document.querySelectorAll('.katex').length === 3);
    expect(await page.locator('.pk-md-math-display .katex-display').count()).toBe(1);
    const boxes = await page.locator('.pk-mermaid svg').evaluateAll((svgs) =>
      svgs.map((svg) => ({ viewBox: svg.getAttribute('viewBox'), ratio: svg.getAttribute('preserveAspectRatio'), style: svg.getAttribute('style') })),
    );
    for (const box of boxes) {
      expect(box.ratio).toBe('xMidYMid meet');
      expect(box.viewBox).toMatch(/^-?[\d.]+ -?[\d.]+ [\d.]+ [\d.]+$/);
      expect(box.style ?? '').not.toMatch(/max-width:\s*[\d.]+px/i);
    }
    expect(await page.locator('.pk-sb-frontmatter dt').allTextContents()).toEqual(['title', 'course']);
    expect(await page.locator('[data-pk-callout="TIP"] .pk-sb-callout-label').textContent()).toBe('Exam hint');
    expect(errors).toEqual([]);
    await close();
  });

  it('renders the rich blocks of a how-to', async () => {
    const { page, errors, close } = await open(fixture('howto.md'));
    expect(await page.locator('[data-pk-semantic]').evaluateAll((els) => els.map((el) => el.getAttribute('data-pk-semantic')))).toEqual([
      'stepper',
      'comparison',
      'richTable',
      'faq',
    ]);
    expect(await page.locator('.pk-sb-step-badge').count()).toBe(4);
    expect(await page.locator('[data-pk-tone="pro-con"] .pk-sb-pro').count()).toBe(1);
    // Bars for the numeric columns, sorted on click.
    expect(await page.locator('.pk-sb-bar').count()).toBe(6);
    const firstItem = () => page.locator('.pk-sb-table tbody tr td').first().textContent();
    const price = page.locator('.pk-sb-table th', { hasText: 'Price' });
    await price.click();
    expect(await price.getAttribute('aria-sort')).toBe('ascending');
    expect(await firstItem()).toBe('Cables');
    await price.press('Enter');
    expect(await price.textContent()).toBe('Price ▼');
    expect(await firstItem()).toBe('NAS enclosure');
    const question = page.getByRole('button', { name: /How often/ });
    expect(await question.getAttribute('title')).toBe('Expand answer');
    await question.click();
    expect(await question.getAttribute('aria-expanded')).toBe('true');
    await page.getByText('Every night').waitFor();
    expect(errors).toEqual([]);
    await close();
  });

  it('finds text across element boundaries and scopes select-all to the article', async () => {
    const { page, close } = await open('# Find\n\nThe **ca**t sat on a cat mat; concat.\n');
    const result = await page.evaluate(() => {
      const provider = (window as any).pkHarness.provider();
      const first = provider.find('cat', { matchCase: false, wholeWord: true });
      const wrapped = [provider.next(), provider.next()];
      return { kind: provider.kind, first, wrapped };
    });
    expect(result).toEqual({ kind: 'markdown-preview', first: { count: 2, activeIndex: 0 }, wrapped: [{ count: 2, activeIndex: 1 }, { count: 2, activeIndex: 0 }] });
    await page.locator('body').click({ position: { x: 5, y: 700 } });
    await page.keyboard.press('Control+A');
    expect(await page.evaluate(() => window.getSelection()!.toString())).not.toContain('Back to top');
    expect(await page.evaluate(() => window.getSelection()!.toString())).toContain('The cat sat');
    await close();
  });

  it('finds in a long document without building what is built on approach, and builds what a match needs', async () => {
    // Two tables of contents, the second far down; 300 headings make groups the page builds only
    // near the visible part. Code, a footnote, a table, lists and math from the fixtures around them.
    const chapters = Array.from({ length: 300 }, (_, i) => `## Station ${i}\n\nThe lamp at station ${i} is lit; the cat sat near it.`);
    const text = [fixture('readme.md'), ...chapters.slice(0, 200), '[toc]', ...chapters.slice(200), fixture('howto.md'), '$$a^2 + b^2$$', ''].join('\n\n');
    const { page, errors, close } = await open(text);
    await page.evaluate(() => (window as any).pkHarness.complete());
    const pending = () => page.locator('.pk-md-toc-pending').count();
    expect(await pending()).toBeGreaterThan(4);
    const cases: Array<[string, { matchCase?: boolean; wholeWord?: boolean }]> = [
      ['Station 250', { matchCase: true }],
      ['station 1', { wholeWord: true }],
      ['cat', { wholeWord: true }],
      ['the', {}],
      ['lantern', {}],
      ['Table of contents', { matchCase: true }],
    ];
    const counts = await page.evaluate(
      (list) => list.map(([query, options]) => (window as any).pkHarness.provider().find(query, options).count as number),
      cases,
    );
    // Nothing was built for the search.
    expect(await pending()).toBeGreaterThan(4);
    // The heading and its entry in each table of contents.
    expect(counts[0]).toBe(3);

    // The active match in an entry not built yet: its group is built and the match marked there.
    const active = await page.evaluate(() => {
      const provider = (window as any).pkHarness.provider();
      provider.find('Station 250', { matchCase: true });
      const seen: Array<string | null> = [];
      for (let i = 0; i < 3; i += 1) {
        const range = [...((CSS as any).highlights.get('search-match-active') as Set<Range>)][0];
        const element = range.startContainer.parentElement!;
        seen.push(element.closest('.pk-md-toc') ? `toc ${element.closest('a')?.getAttribute('href')}` : element.closest('h2')?.id ?? null);
        provider.next();
      }
      return seen;
    });
    expect(active).toEqual(['toc #station-250', 'toc #station-250', 'station-250']);

    // The same counts as the shared text collection gives once everything is built (select-all builds it).
    await page.locator('.pk-md-article p').first().click();
    await page.keyboard.press('Control+A');
    expect(await pending()).toBe(0);
    const shared = await page.evaluate((list) => list.map(([query, options]) => (window as any).pkHarness.sharedCount(query, options) as number), cases);
    expect(counts).toEqual(shared);
    expect(errors).toEqual([]);
    await close();
  });

  it('shows a diagram error for bad diagram text', async () => {
    const { page, errors, close } = await open('```mermaid\nflowchart TD\n  A -->\n```\n');
    const error = page.locator('.pk-md-diagram-error');
    await error.waitFor({ timeout: 45_000 });
    expect(await error.textContent()).toMatch(/^diagram error: [\s\S]+\n\nflowchart TD\n {2}A -->$/);
    expect(errors).toEqual([]);
    await close();
  });
});

const HOSTILE = [
  '# Hostile',
  '<script>window.pwned.push("script")</script>',
  '<img src=x onerror="window.pwned.push(\'onerror\')">',
  'Inline <b onmouseover="window.pwned.push(\'hover\')">bold</b> and <svg onload="window.pwned.push(\'svg\')"></svg>',
  '[click me](javascript:window.pwned.push("link"))',
  '[data link](data:text/html,<script>parent.pwned.push("data")</script>)',
  '[spaced](  JaVaScRiPt:window.pwned.push("spaced")  )',
  '![img](javascript:window.pwned.push("img"))',
  '![svg](data:image/svg+xml,<svg xmlns="http://www.w3.org/2000/svg" onload="parent.pwned.push(\'datasvg\')"/>)',
  '<iframe src="javascript:parent.pwned.push(\'frame\')"></iframe>',
  '```mermaid',
  'flowchart TD',
  '  A["<img src=x onerror=window.pwned.push(`label`)>"] --> B["<script>window.pwned.push(`label2`)</script>"]',
  '  click A call window.pwned.push("click")',
  '```',
  '```html',
  '<script>window.pwned.push("code")</script>',
  '```',
  '$$\\href{javascript:window.pwned.push("tex")}{x}$$',
  '',
].join('\n\n');

describe('reference links', () => {
  it('show their text and link to the definition, wherever in the document it is', async () => {
    const filler = Array.from({ length: 600 }, (_, i) => `Filler paragraph ${i} with some words in it.`).join('\n\n');
    const text = [
      'Please read the file [INSTALL][] for installation instructions.',
      'See [Documentation/gittutorial.txt][] to get started, and [the far note][far].',
      'Left alone: [undefined][].',
      filler,
      '[INSTALL]: INSTALL',
      '[Documentation/gittutorial.txt]: Documentation/gittutorial.txt',
      '[far]: notes/far.md "Far away"',
      '',
    ].join('\n\n');
    const { page, errors, close } = await open(text);
    const paragraphs = page.locator('.pk-md-article p');
    expect(await paragraphs.nth(0).textContent()).toBe('Please read the file INSTALL for installation instructions.');
    expect(await paragraphs.nth(2).textContent()).toBe('Left alone: [undefined][].');
    // The last definition is parsed in the background, after the first paint.
    await page.locator('a[href="notes/far.md"]').waitFor({ timeout: 30_000 });
    const links = await paragraphs.evaluateAll((ps) =>
      ps.slice(0, 3).flatMap((p) => [...p.querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('href'), a.title])),
    );
    expect(links).toEqual([
      ['INSTALL', 'INSTALL', 'Ctrl+Click to follow link'],
      ['Documentation/gittutorial.txt', 'Documentation/gittutorial.txt', 'Ctrl+Click to follow link'],
      ['the far note', 'notes/far.md', 'Far away'],
    ]);
    expect(errors).toEqual([]);
    await close();
  });
});

describe('hostile Markdown', () => {
  it('renders without running any script or making active links', async () => {
    const { page, errors, dialogs, close } = await open(HOSTILE);
    await page.locator('.pk-mermaid svg, .pk-md-diagram-error').first().waitFor({ timeout: 45_000 });
    await page.locator('.shiki-host').waitFor();
    await page.locator('.katex, .pk-md-math-raw').first().waitFor();
    // Hover and click everything clickable.
    for (const link of await page.locator('.pk-md-article a, .pk-md-article b, .pk-mermaid g').all()) {
      await link.hover({ force: true, timeout: 2000 }).catch(() => {});
      await link.click({ force: true, modifiers: ['Control'], timeout: 2000 }).catch(() => {});
    }
    await page.waitForTimeout(300);
    const state = await page.evaluate(() => ({
      pwned: (window as any).pwned,
      scripts: document.querySelectorAll('.pk-md-article script, .pk-md-article iframe').length,
      handlers: [...document.querySelectorAll('.pk-md-article *')].filter((el) => [...el.attributes].some((a) => a.name.startsWith('on'))).length,
      hrefs: [...document.querySelectorAll('.pk-md-article [href]')].map((a) => a.getAttribute('href')!),
    }));
    expect(state.pwned).toEqual([]);
    expect(state.scripts).toBe(0);
    expect(state.handlers).toBe(0);
    expect(state.hrefs.filter((h) => /^\s*(javascript|data|vbscript):/i.test(h))).toEqual([]);
    expect(dialogs).toEqual([]);
    expect(errors).toEqual([]);
    await close();
  });

  it('highlights the code on screen first and far code once the reader comes near it', async () => {
    const prose = Array.from({ length: 400 }, (_, i) => `Paragraph ${i} of the filler between the two blocks of code.`).join('\n\n');
    const text = `# Top\n\n\`\`\`ts\nconst near = 1;\n\`\`\`\n\n${prose}\n\n\`\`\`ts\nconst far = 2;\n\`\`\`\n`;
    const { page, errors, close } = await open(text);
    await page.evaluate(() => (window as any).pkHarness.complete());
    const coloured = (word: string) =>
      page.evaluate((w) => [...document.querySelectorAll('.pk-md-code')].some((el) => el.textContent!.includes(w) && el.querySelector('.shiki-host .shiki') !== null), word);
    await page.waitForFunction(() => document.querySelectorAll('.shiki-host .shiki').length > 0, null, { timeout: 30_000 });
    expect(await coloured('near')).toBe(true);
    // Far below, still plain text, as written.
    await page.waitForTimeout(300);
    expect(await coloured('far')).toBe(false);
    expect(await page.locator('.pk-md-code-plain', { hasText: 'const far = 2;' }).count()).toBe(1);
    await page.locator('.pk-md-code-plain', { hasText: 'const far = 2;' }).scrollIntoViewIfNeeded();
    await page.waitForFunction(() => [...document.querySelectorAll('.shiki-host')].some((el) => el.textContent!.includes('far')), null, { timeout: 10_000 });
    expect(errors).toEqual([]);
    await close();
  });

  it('ends the idle highlighting worker and colours code again with a new one', async () => {
    const prose = Array.from({ length: 400 }, (_, i) => `Paragraph ${i} of the filler between the blocks of code.`).join('\n\n');
    const text = `# Top\n\n\`\`\`ts\nconst near = 1;\n\`\`\`\n\n\`\`\`nosuchlanguage\nplain words\n\`\`\`\n\n${prose}\n\n\`\`\`python\ndef far():\n    return 2\n\`\`\`\n`;
    const workers: { ended: boolean }[] = [];
    const { page, errors, close } = await open(text, (watched) =>
      watched.on('worker', (worker) => {
        const entry = { ended: false };
        workers.push(entry);
        worker.on('close', () => (entry.ended = true));
      }),
    );
    await page.evaluate(() => (window as any).pkHarness.complete());
    const tokenColours = (word: string) =>
      page.evaluate((w) => {
        const block = [...document.querySelectorAll('.pk-md-code')].find((el) => el.textContent!.includes(w));
        const spans = [...(block?.querySelectorAll('.shiki-host .shiki .line span') ?? [])];
        return spans.length === 0 ? null : new Set(spans.map((s) => getComputedStyle(s).color)).size;
      }, word);
    await expect.poll(() => tokenColours('near'), { timeout: 30_000 }).toBeGreaterThan(1);
    // An unknown language is shown as plain text, through the same path.
    await expect.poll(() => tokenColours('plain words'), { timeout: 10_000 }).toBe(1);
    expect(workers.length).toBe(1);
    await expect.poll(() => workers[0].ended, { timeout: 10_000 }).toBe(true);
    // The worker is gone; code that comes near now starts a new one and gets its colours.
    expect(await tokenColours('far')).toBeNull();
    await page.locator('.pk-md-code-plain', { hasText: 'def far' }).scrollIntoViewIfNeeded();
    await expect.poll(() => tokenColours('far'), { timeout: 30_000 }).toBeGreaterThan(1);
    expect(workers.length).toBe(2);
    // Code already coloured is not asked for again.
    expect(await tokenColours('near')).toBeGreaterThan(1);
    expect(errors).toEqual([]);
    await close();
  });

  it('spaces blocks evenly across the runs a long document is cut into', async () => {
    const text = Array.from({ length: 3000 }, (_, i) => `Paragraph ${i} ${'words to wrap '.repeat(i % 7)}`).join('\n\n');
    const { page, errors, close } = await open(text);
    await page.waitForFunction(() => document.querySelectorAll('.pk-md-section').length >= 3);
    // Bring the second run's start into view (runs out of view are not laid out), then compare the
    // gap across the boundary with the gaps on either side of it.
    await page.evaluate(() => document.querySelectorAll('.pk-md-section')[1].scrollIntoView({ block: 'center' }));
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const gaps = await page.evaluate(() => {
      const [first, second] = document.querySelectorAll('.pk-md-section');
      const before = [...first.querySelectorAll('p')].slice(-2);
      const after = [...second.querySelectorAll('p')].slice(0, 2);
      const gap = (a: Element, b: Element) => Math.round(b.getBoundingClientRect().top - a.getBoundingClientRect().bottom);
      return { within: [gap(before[0], before[1]), gap(after[0], after[1])], across: gap(before[1], after[0]) };
    });
    expect(gaps.within[0]).toBeGreaterThan(0);
    expect(gaps).toEqual({ within: [gaps.within[0], gaps.within[0]], across: gaps.within[0] });
    expect(errors).toEqual([]);
    await close();
  });

  it('builds far runs as they come near without moving what is on screen; find, select-all, print and jumps reach the whole document', async () => {
    const text = Array.from({ length: 3000 }, (_, i) => `## Part ${i}\n\nParagraph ${i} ${'words to wrap '.repeat(i % 7)}`).join('\n\n');
    const ready = (page: Page) => page.evaluate(() => (window as any).pkHarness.ready());
    const scroller = '.pk-md-pane-preview';
    const { page, errors, close } = await open(text);
    // Chromium keeps what is on screen in place by itself where it can, the desktop web view may
    // not: the view must not count on it. Runs are laid out here as soon as they are built, so that
    // what moves is what building moves.
    await page.addStyleTag({ content: '.pk-md-pane-preview { overflow-anchor: none; } .pk-md-section { content-visibility: visible !important; }' });
    await ready(page);
    // Far runs are placeholders; the outline lists every heading all the same.
    expect(await page.locator('#part-2999').count()).toBe(0);
    expect(await page.locator('.pk-md-pending').count()).toBeGreaterThan(0);
    await page.getByRole('button', { name: /outline/ }).click();
    expect(await page.locator('.pk-md-outline-panel a').count()).toBe(3000);
    await page.locator('.pk-md-outline-panel a', { hasText: 'Part 2500' }).click();
    // A jump builds the run it goes to.
    await expect.poll(() => page.locator('#part-2500').evaluate((el) => Math.round(el.getBoundingClientRect().top - el.closest('[data-document-scroll]')!.getBoundingClientRect().top))).toBeLessThan(40);
    await ready(page);

    // Somewhere in the middle: the runs there are built, and building those above as the reader goes
    // up leaves what is on screen where it was.
    await page.evaluate((s) => (document.querySelector(s)!.scrollTop = document.querySelector(s)!.scrollHeight * 0.4), scroller);
    await ready(page);
    const offsetOf = (id: string) =>
      page.evaluate(([i, s]) => Math.round(document.getElementById(i)!.getBoundingClientRect().top - document.querySelector(s)!.getBoundingClientRect().top), [id, scroller] as const);
    const seen = await page.evaluate((s) => {
      const box = document.querySelector(s)!.getBoundingClientRect();
      return [...document.querySelectorAll('.pk-md-heading')].find((h) => h.getBoundingClientRect().top > box.top + 100)!.id;
    }, scroller);
    let before = await offsetOf(seen);
    const pendingAbove = await page.evaluate(() => document.querySelector('.pk-md-pending')!.getBoundingClientRect().top < 0);
    expect(pendingAbove).toBe(true);
    for (let step = 0; step < 6; step += 1) {
      await page.evaluate((s) => (document.querySelector(s)!.scrollTop -= 300), scroller);
      await ready(page);
      // Moved by the scroll alone (to the pixel's rounding).
      const after = await offsetOf(seen);
      expect(Math.abs(after - before - 300), `step ${step}: ${before} → ${after}`).toBeLessThanOrEqual(1);
      before = after;
    }

    // Find counts every match of the document.
    const count = await page.evaluate(() => (window as any).pkHarness.provider().find('Part 29', { matchCase: true }).count);
    expect(count).toBe(111);
    expect(await page.locator('.pk-md-article[data-pk-complete]').count()).toBe(1);
    await close();

    // Select-all and printing each build the whole document first.
    const second = await open(text);
    await ready(second.page);
    await second.page.locator('body').click({ position: { x: 5, y: 700 } });
    await second.page.keyboard.press('Control+A');
    expect(await second.page.evaluate(() => window.getSelection()!.toString())).toContain('Paragraph 2999');
    await second.close();
    const third = await open(text);
    await ready(third.page);
    await third.page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
    expect(await third.page.locator('#part-2999').count()).toBe(1);
    expect(errors.concat(second.errors, third.errors)).toEqual([]);
    await third.close();
  });

  it('an edit in the middle of a long document leaves the blocks after it in the page', async () => {
    const paragraphs = Array.from({ length: 3000 }, (_, i) => `## Part ${i}\n\nParagraph ${i} ${'words to wrap '.repeat(i % 7)}`);
    const { page, errors, close } = await open(paragraphs.join('\n\n'));
    await page.evaluate(() => (window as any).pkHarness.complete());
    // Watch the last heading and every placeholder for text still to come while the edit lands.
    await page.evaluate(() => {
      const w = window as any;
      w.lastHeading = document.getElementById('part-2999');
      w.pendingSeen = 0;
      new MutationObserver((records) => {
        for (const r of records) for (const n of r.addedNodes) if (n instanceof Element && n.matches('.pk-md-pending')) w.pendingSeen += 1;
      }).observe(document.querySelector('.pk-md-article')!, { childList: true, subtree: true });
    });
    paragraphs[1500] = '## Part 1500\n\nAn edited paragraph in the middle.';
    await page.evaluate(([t, m]) => (window as any).pkHarness.edit(t, m), [paragraphs.join('\n\n'), 'An edited paragraph'] as const);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(await page.evaluate(() => (window as any).pendingSeen)).toBe(0);
    expect(await page.evaluate(() => (window as any).lastHeading === document.getElementById('part-2999'))).toBe(true);
    expect(errors).toEqual([]);
    await close();
  });

  it('shows the beginning of hostile structure as written and the rest once parsed', async () => {
    const cases: Array<{ name: string; text: string; check: (page: Page) => Promise<void> }> = [
      {
        name: 'a long table',
        text: `| a | b |\n|---|--:|\n${Array.from({ length: 3000 }, (_, i) => `| r${i} | ${i} |`).join('\n')}\n\nAfter the table.\n`,
        check: async (page) => {
          const first = await page.locator('.pk-md-article tr').evaluateAll((rows) => rows.slice(0, 3).map((r) => [...(r as HTMLTableRowElement).cells].map((c) => c.textContent!.trim()).join('|')));
          expect(first).toEqual(['a|b', 'r0|0', 'r1|1']);
          // It scrolls in its own box, which keeps room for the rows to come from the start; they
          // are parsed as the box comes near them, and the rows on screen stay where they are.
          const box = page.locator('.pk-sb-table-frame');
          const built = () => page.locator('.pk-sb-table tbody:not(.pk-sb-rows-pending) tr').count();
          await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
          const early = await built();
          expect(early).toBeLessThan(1000);
          const height = await box.evaluate((el) => el.scrollHeight);
          const rowHeight = await page.locator('.pk-sb-table tbody tr').first().evaluate((tr) => tr.getBoundingClientRect().height);
          expect(Math.abs(height / rowHeight - 3001)).toBeLessThan(60);
          expect(await page.getByText('After the table.').isVisible()).toBe(true);
          const onScreen = () =>
            box.evaluate((el) => {
              const top = el.getBoundingClientRect().top + 60;
              const row = [...el.querySelectorAll('tbody tr')].find((tr) => tr.getBoundingClientRect().top > top)!;
              return `${row.textContent} ${Math.round(row.getBoundingClientRect().top)}`;
            });
          await box.evaluate((el, px) => (el.scrollTop = px), (early - 5) * rowHeight);
          const seen = await onScreen();
          await expect.poll(built).toBeGreaterThan(early);
          expect(await onScreen()).toBe(seen);
          expect(Math.abs((await box.evaluate((el) => el.scrollHeight)) - height)).toBeLessThan(rowHeight * 60);
          await page.evaluate(() => (window as any).pkHarness.complete());
          // One table, every row in order.
          expect(await page.locator('.pk-md-article table').count()).toBe(1);
          const rows = await page.locator('.pk-md-article tbody tr').evaluateAll((rs) => rs.map((r) => [...(r as HTMLTableRowElement).cells].map((c) => c.textContent!.trim()).join('|')));
          expect(rows.length).toBe(3000);
          expect(rows.every((text, i) => text === `r${i}|${i}`)).toBe(true);
          await page.getByText('After the table.').waitFor();
          // On paper the box does not cut the table off.
          await page.emulateMedia({ media: 'print' });
          expect(await box.evaluate((el) => el.scrollHeight - el.clientHeight)).toBeLessThanOrEqual(1);
          await page.emulateMedia({ media: 'screen' });
        },
      },
      {
        name: '50,000 table rows',
        text: `| a | b |\n|---|---|\n${Array.from({ length: 50000 }, (_, i) => `| ${i} | v${i} |`).join('\n')}\n`,
        check: async (page) => {
          await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
          const rows = await page.locator('.pk-sb-table tr').evaluateAll((rs) => rs.map((r) => (r as HTMLTableRowElement).innerText.replace(/\s+/g, ' ').trim()));
          expect(rows.slice(0, 3)).toEqual(['a b', '0 v0', '1 v1']);
          expect(rows.length).toBeLessThan(2000);
          const rowHeight = await page.locator('.pk-sb-table tbody tr').first().evaluate((tr) => tr.getBoundingClientRect().height);
          expect(Math.round((await page.locator('.pk-sb-table-frame').evaluate((el) => el.scrollHeight)) / rowHeight / 1000)).toBe(50);
        },
      },
      {
        name: 'a long table, sorted before its rows are all in',
        text: `| a | b |\n|---|--:|\n${Array.from({ length: 3000 }, (_, i) => `| r${i} | ${i} |`).join('\n')}\n`,
        check: async (page) => {
          const header = page.locator('.pk-sb-table th', { hasText: 'b' });
          await header.click();
          await header.click();
          // Sorting brings in every row first.
          await page.locator('.pk-sb-table:not([aria-busy])').waitFor();
          const rows = await page.locator('.pk-sb-table tbody tr').evaluateAll((rs) => rs.map((r) => (r as HTMLTableRowElement).cells[1].textContent!.trim()));
          expect(rows.length).toBe(3000);
          expect(rows.slice(0, 2)).toEqual(['2999', '2998']);
          expect(await page.locator('.pk-sb-rows-pending').count()).toBe(0);
        },
      },
      {
        name: '300 nested list levels',
        text: Array.from({ length: 300 }, (_, i) => `${'  '.repeat(i)}- item ${i}`).join('\n'),
        check: async (page) => {
          const depth = (n: number) =>
            page.evaluate((label) => {
              const li = [...document.querySelectorAll('.pk-md-article li')].find((el) => el.firstChild?.textContent?.trim() === label);
              let d = 0;
              for (let el: Element | null | undefined = li; el; el = el.parentElement) if (el.tagName === 'UL') d += 1;
              return d;
            }, `item ${n}`);
          expect([await depth(0), await depth(1), await depth(10)]).toEqual([1, 2, 11]);
          expect(await page.getByText('item 299', { exact: true }).count()).toBe(1);
        },
      },
      {
        name: '2,000 nested quotes',
        text: `${'>'.repeat(2000)} deep\n`,
        check: async (page) => {
          expect(await page.getByText('deep', { exact: true }).evaluate((el) => el.closest('blockquote') !== null)).toBe(true);
        },
      },
      {
        name: '10,000 links on one line',
        text: Array.from({ length: 10000 }, (_, i) => `[l${i}](https://example.org/${i})`).join(' '),
        check: async (page) => {
          // Too long for inline parsing: shown as written, in one paragraph.
          const text = await page.locator('.pk-md-article p').evaluate((p) => p.textContent!);
          expect(text.startsWith('[l0](https://example.org/0) [l1](https://example.org/1)')).toBe(true);
          expect(text.endsWith('[l9999](https://example.org/9999)')).toBe(true);
        },
      },
    ];
    for (const { name, text, check } of cases) {
      const { page, errors, close } = await open(text);
      await check(page);
      expect(errors, name).toEqual([]);
      await close();
    }
  }, 120_000);

  it('survives deep nesting and a 5 MB single line', async () => {
    const deep = `${'> '.repeat(400)}deep quote\n\n${Array.from({ length: 100 }, (_, i) => `${'  '.repeat(i)}- level ${i}`).join('\n')}\n`;
    const { page, errors, close } = await open(deep);
    expect(await page.getByText('deep quote').count()).toBe(1);
    const line = `${'lorem ipsum *dolor* sit amet '.repeat(5 * 1024 * 1024 / 29)}end`;
    const ms = await page.evaluate((t) => (window as any).pkHarness.mount(t), line);
    expect(await page.locator('.pk-md-article p').count()).toBe(1);
    // Shown as written: too long for inline parsing.
    expect(await page.locator('.pk-md-article p').evaluate((p) => p.textContent!.length)).toBe(line.length);
    expect(ms).toBeGreaterThan(0);
    expect(errors).toEqual([]);
    await close();
  });
});

import type { FrameLocator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { buildMdxHarness } from './fixtures/mdx-harness/build';
import { HOST_PAGE_POLICY, useChromiumAndServer } from './server';

const env = useChromiumAndServer(buildMdxHarness, HOST_PAGE_POLICY);

const FOLDER: Record<string, string> = {
  'components/Badge.jsx': 'export default function Badge({ label }) { return <span id="badge">{label}</span>; }\n',
  'components/Meter.tsx': "import Badge from './Badge.jsx';\nexport const Meter = ({ value }: { value: number }) => <><b id=\"meter\">{value * 2}</b><Badge label=\"inner\" /></>;\n",
  'parts/intro.mdx': '## Nested intro\n\nFrom a nested file.\n',
  'other.mdx': '# Other\n',
  'Broken.jsx': 'export default () => <div>\n',
  'index.mdx': [
    '---',
    'title: Hidden front matter',
    '---',
    "import Badge from './components/Badge.jsx'",
    "import Intro from './parts/intro.mdx'",
    "import { Meter } from './components/Meter.tsx'",
    '',
    '# Guide',
    '',
    '<Badge label="stable" /> <Meter value={4} />',
    '',
    '<Intro />',
    '',
    '<Callout type="warning" title="Careful">Mind the gap.</Callout> <Callout>Plain note.</Callout>',
    '',
    '<CodeBlock language="sh">echo step</CodeBlock> <Math display value="x^2" /> <Stepper><li>step one</li></Stepper>',
    '',
    '[Other](./other.mdx) [Missing](./missing.mdx) [Web](https://example.org/a) [Top](#guide)',
    '',
  ].join('\n'),
};

async function open(folder = FOLDER, source = false): Promise<{ page: Page; frame: FrameLocator; errors: string[]; close(): Promise<void> }> {
  const context = await env.browser.newContext({ viewport: { width: 1200, height: 800 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${env.server.origin}/`);
  await page.waitForFunction(() => 'pkMdx' in window);
  await page.evaluate(([f, s]) => (window as any).pkMdx.mount(f, s), [folder, source] as const);
  return { page, frame: page.frameLocator('iframe[title="MDX preview"]'), errors, close: () => context.close() };
}

describe('the MDX pane', () => {
  it('renders components from .jsx and .tsx, a nested MDX file and the built-ins, without the front matter', async () => {
    const { page, frame, errors, close } = await open();
    await frame.locator('#badge', { hasText: 'stable' }).waitFor();
    expect(await frame.locator('h2').textContent()).toBe('Nested intro');
    expect([await frame.locator('#meter').textContent(), await frame.locator('#badge').count()]).toEqual(['8', 2]);
    const callouts = await frame.locator('aside.pk-mdx-callout').evaluateAll((els) => els.map((el) => [getComputedStyle(el).borderLeftColor, el.querySelector('.pk-mdx-label')!.textContent]));
    expect(callouts).toEqual([
      ['rgb(217, 119, 6)', 'Careful'],
      ['rgb(100, 116, 139)', 'NOTE'],
    ]);
    expect(await frame.locator('.pk-mdx-code').evaluate((el) => [el.querySelector('.pk-mdx-code-label')!.textContent, el.querySelector('pre code')!.textContent])).toEqual(['sh', 'echo step']);
    expect(await frame.locator('pre.pk-mdx-math-block').textContent()).toBe('x^2');
    expect(await frame.locator('body').textContent()).not.toContain('Hidden front matter');
    // The frame is sandboxed: an opaque origin with no way into the page.
    expect(await frame.locator('body').evaluate(() => [window.origin, (() => { try { return !!window.parent.document; } catch { return 'refused'; } })()])).toEqual(['null', 'refused']);
    expect(await page.locator('[data-pk-mdx-error-card]').count()).toBe(0);
    // A change of theme reaches the frame, which renders the document again.
    await page.evaluate(() => document.documentElement.style.setProperty('--doc-fg', 'rgb(1, 2, 3)'));
    await expect.poll(() => frame.locator('body').evaluate((body) => getComputedStyle(body).color).catch(() => null)).toBe('rgb(1, 2, 3)');
    await frame.locator('#meter', { hasText: '8' }).waitFor();
    expect(errors).toEqual([]);
    await close();
  });

  it('routes links: another MDX file to a background tab, a missing file nowhere, a web address to a web tab, a fragment inside', async () => {
    const { page, frame, close } = await open();
    await frame.locator('#meter').waitFor();
    await frame.locator('a', { hasText: 'Other' }).click();
    await frame.locator('a', { hasText: 'Missing' }).click();
    await frame.locator('a', { hasText: 'Web' }).click();
    await frame.locator('a', { hasText: 'Top' }).click();
    await expect.poll(() => page.evaluate(() => (window as any).pkMdx.pageEvents.filter(([n]: [string]) => n === 'paperlark:open-url-tab'))).toEqual([['paperlark:open-url-tab', 'https://example.org/a']]);
    expect(await page.evaluate(() => (window as any).pkMdx.opened)).toEqual([['/docs/guide/other.mdx', { background: true }]]);
    await close();
  });

  it('shows the error card for a broken component and for a package import, over the last good rendering', async () => {
    const { page, frame, close } = await open();
    await frame.locator('#meter').waitFor();
    await page.evaluate(() => (window as any).pkMdx.setText("import B from './Broken.jsx'\n\n<B />\n"));
    const card = page.locator('[data-pk-mdx-error-card]');
    await card.waitFor();
    expect(await card.getAttribute('data-pk-mdx-error-card')).toBe('syntax');
    expect(await card.locator('.pk-mdx-error-label').textContent()).toBe('MDX syntax error');
    expect(await card.locator('.pk-mdx-error-message').textContent()).toMatch(/^Error transforming Broken\.jsx: /);
    expect(await frame.locator('#meter').textContent()).toBe('8');
    await page.evaluate(() => (window as any).pkMdx.setText("import x from 'left-pad'\n"));
    await expect.poll(() => card.locator('.pk-mdx-error-label').textContent()).toBe('Bare import not allowed');
    expect(await card.locator('.pk-mdx-error-message').textContent()).toBe('MDX cannot import "left-pad" — bare package imports are not allowed. Use a relative path inside the opened file\'s folder.');
    expect(await card.locator('.pk-mdx-error-hint').textContent()).toBe('Hint: import relative files only — like ./Chart.jsx or ../shared/Footer.tsx.');
    // A component that throws while rendering: the message in the frame and on the card.
    await page.evaluate(() => (window as any).pkMdx.setText('export const Boom = () => { throw new TypeError("kaboom") }\n\n<Boom />\n'));
    await frame.locator('[data-pk-runtime-error="1"]', { hasText: 'kaboom' }).waitFor();
    await expect.poll(() => card.locator('.pk-mdx-error-label').textContent()).toBe('MDX runtime error');
    await close();
  });

  it('re-renders after the pause in typing; only the last of quick edits lands', async () => {
    const { page, frame, close } = await open();
    await frame.locator('#meter').waitFor();
    const started = await page.evaluate(() => {
      const api = (window as any).pkMdx;
      for (let i = 1; i <= 5; i++) api.setText(`# Edit ${i}\n`);
      return performance.now();
    });
    await frame.locator('h1', { hasText: 'Edit 5' }).waitFor();
    const elapsed = (await page.evaluate(() => performance.now())) - started;
    expect(elapsed).toBeLessThan(2000);
    expect(await frame.locator('h1').allTextContents()).toEqual(['Edit 5']);

    // A compile still waiting for the host when a newer one starts is dropped when it finishes.
    await page.evaluate(() => {
      const api = (window as any).pkMdx;
      api.slowGrant('other.mdx', 1200);
      api.setText("import Other from './other.mdx'\n\n# Slow <Other />\n");
    });
    await page.waitForTimeout(400);
    await page.evaluate(() => (window as any).pkMdx.setText('# Fast\n'));
    await frame.locator('h1', { hasText: 'Fast' }).waitFor();
    await page.waitForTimeout(1500);
    expect(await frame.locator('h1').allTextContents()).toEqual(['Fast']);
    expect(await page.locator('[data-pk-mdx-phase]').getAttribute('data-pk-mdx-phase')).toBe('ok');
    await close();
  });

  it('finds in the frame through the routed provider; Ctrl+F in the frame asks for the find bar', async () => {
    const { page, frame, close } = await open();
    await frame.locator('#meter').waitFor();
    await expect.poll(() => page.evaluate(() => (window as any).pkMdx.provider()?.kind ?? null)).toBe('markdown-preview');
    const result = await page.evaluate(() => (window as any).pkMdx.provider().find('STEP', { matchCase: false }));
    expect(result).toEqual({ count: 2, activeIndex: 0 });
    expect(await page.evaluate(() => (window as any).pkMdx.provider().next())).toEqual({ count: 2, activeIndex: 1 });
    expect(await frame.locator('.__pk_find_active').textContent()).toBe('step');
    await page.evaluate(() => (window as any).pkMdx.provider().close());
    await expect.poll(() => frame.locator('.__pk_find').count()).toBe(0);
    await frame.locator('#meter').click();
    await page.keyboard.press('Control+f');
    await expect.poll(() => page.evaluate(() => (window as any).pkMdx.pageEvents.filter(([n]: [string]) => n === 'paperlark:open-find').length)).toBe(1);
    await close();
  });
});

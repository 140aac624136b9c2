import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useChromiumAndServer } from './server';

const env = useChromiumAndServer();

/** What the page prints, as text (Chromium's PDF of the print media, read by pdftotext). */
async function printedText(page: Page): Promise<string> {
  const dir = mkdtempSync(join(tmpdir(), 'pk-print-'));
  try {
    const file = join(dir, 'out.pdf');
    writeFileSync(file, await page.pdf({ format: 'A4' }));
    return execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const LONG = Array.from({ length: 120 }, (_, i) => `Paragraph ${i + 1} of a long note.`).join('\n\n');

describe('printing', () => {
  it('Ctrl+P prints the page, and the print leaves out the chrome but not the end of a long document', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1100, height: 720 } });
    await context.addInitScript(() => {
      (window as unknown as { printed: number }).printed = 0;
      window.print = () => void (window as unknown as { printed: number }).printed++;
    });
    const page = await context.newPage();
    await page.goto(`${env.server.origin}/?qa&doc=md`);
    await page.locator('#pk-main-content .pk-md-article h1').first().waitFor();
    // The long text goes in through the source view, as a user would type it.
    await page.keyboard.press('Control+Shift+P');
    await page.getByPlaceholder('Go to a file or run a command…').fill('View: Source');
    await page.keyboard.press('Enter');
    await page.locator('#pk-main-content .cm-content').fill(`# Printed heading\n\n${LONG}`);
    await page.keyboard.press('Control+Shift+P');
    await page.getByPlaceholder('Go to a file or run a command…').fill('View: Preview');
    await page.keyboard.press('Enter');
    await page.locator('#pk-main-content .pk-md-article h1', { hasText: 'Printed heading' }).waitFor();
    await page.locator('#pk-main-content').click({ position: { x: 300, y: 300 } });

    await page.keyboard.press('Control+P');
    await expect.poll(() => page.evaluate(() => (window as unknown as { printed: number }).printed)).toBe(1);

    const text = await printedText(page);
    expect(text).toContain('Printed heading');
    expect(text).toContain('Paragraph 120 of a long note.');
    // Sidebar, title bar and status bar stay on the screen.
    for (const chrome of ['DOCUMENTS', 'source-notes.md', ' words', 'close']) expect(text).not.toContain(chrome);

    // A text draft prints in the editor's lines, all of them.
    await page.keyboard.press('Control+N');
    const lines = Array.from({ length: 300 }, (_, i) => `Line ${i + 1} of the draft`).join('\n');
    await page.locator('#pk-main-content .cm-content').fill(lines);
    const draft = await printedText(page);
    expect(draft).toContain('Line 1 of the draft');
    expect(draft).toContain('Line 300 of the draft');
    expect(draft).not.toContain('DOCUMENTS');
    await context.close();
  });
});

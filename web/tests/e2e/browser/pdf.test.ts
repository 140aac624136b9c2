import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildPdfHarness } from './fixtures/pdf-harness/build';
import { makePdfFolder, pageText, PASSWORD, servePdfs, type PdfFolder, type PdfServer } from './pdfFiles';
import { launchChromium } from './server';

let folder: PdfFolder;
let server: PdfServer;
let browser: Browser;

beforeAll(async () => {
  folder = makePdfFolder();
  server = await servePdfs(await buildPdfHarness(), folder);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  folder?.remove();
});

interface Opened {
  page: Page;
  errors: string[];
  close(): Promise<void>;
}

async function open(name: string | null, initialView?: unknown, viewport = { width: 1100, height: 800 }): Promise<Opened> {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => 'pkHarness' in window);
  await page.evaluate(([url, view]) => (window as any).pkHarness.open(url, view), [name === null ? undefined : name.startsWith('/') ? server.origin + name : server.url(name), initialView] as const);
  return { page, errors, close: () => context.close() };
}

const firstText = (page: Page, n = 1) => page.locator(`.pk-pdf-page[data-page="${n}"] .textLayer`).first();
const canvases = (page: Page) => page.locator('.pk-pdf-page canvas').count();
const squash = (text: string) => text.replace(/\s+/g, '');

describe('PDF viewer', () => {
  it('shows a real manual: placeholders for every page, the first page drawn with its text', async () => {
    const { page, errors, close } = await open('tasn1');
    await firstText(page).waitFor({ timeout: 20_000 });
    expect(await page.locator('.pk-pdf-page').count()).toBe(36);
    const text = await firstText(page).textContent();
    expect(squash(text ?? '')).toContain(squash(pageText(folder.files.tasn1, 1)).slice(0, 30));
    expect(errors).toEqual([]);
    await close();
  });
});

// The PDF viewer in the real web view: a Debian manual opens from the command line, its first
// page is drawn and its text layer reads as pdftotext reads the page; a view stored for it
// reopens there.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { screenColourCount, useVisibleApp } from './harness.mjs';

const MANUAL = '/usr/share/doc/libtasn1-doc/libtasn1.pdf';
const squash = (text) => text.replace(/\s+/g, '');

describe('PDF in the desktop window', () => {
  const env = useVisibleApp({
    files: (user) => {
      const path = join(user.docs, 'libtasn1.pdf');
      copyFileSync(MANUAL, path);
      return [path];
    },
  });

  test('the first page of a real manual is drawn and its text layer holds the page text', async () => {
    const text = await env.app.waitFor(() => {
      const layer = document.querySelector('#pk-main-content .pk-pdf-page[data-page="1"] .textLayer');
      const canvas = document.querySelector('#pk-main-content .pk-pdf-page[data-page="1"] canvas');
      return layer && canvas && layer.textContent.length > 20 && layer.textContent;
    }, { timeout: 45000 });
    const expected = execFileSync('pdftotext', ['-f', '1', '-l', '1', MANUAL, '-'], { encoding: 'utf8' });
    assert.ok(squash(expected).length > 30);
    assert.ok(squash(text).includes(squash(expected).slice(0, 40)), `${text}\n---\n${expected}`);
    const pages = await env.app.run(() => document.querySelectorAll('#pk-main-content .pk-pdf-page').length);
    assert.deepEqual(pages, { ok: true, value: 36 });
    // Nothing the viewer adds lets the interface page itself scroll: a match scrolled into view
    // would otherwise move the whole window, title bar and all.
    const extent = await env.app.run(() => [document.documentElement.scrollHeight, document.documentElement.clientHeight]);
    assert.ok(extent.value[0] <= extent.value[1], `page ${extent.value[0]} px tall in a ${extent.value[1]} px window`);
    // The window shows the page, not a blank plane.
    assert.ok(screenColourCount(join(env.user.home, 'pdf.xwd')) > 20);
  });

  test('the view is stored: reopened, the manual is back at page 12 and 150 %', async () => {
    const path = join(env.user.docs, 'libtasn1.pdf');
    const set = await env.app.run(async () => {
      const type = (label, value) => {
        const input = document.querySelector(`#pk-main-content input[aria-label="${label}"]`);
        input.focus();
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        setter.call(input, value);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      };
      type('Zoom percentage', '150');
      await new Promise((r) => setTimeout(r, 300));
      type('Page number', '12');
      await new Promise((r) => setTimeout(r, 1500));
      return document.querySelector('#pk-main-content input[aria-label="Page number"]').value;
    });
    assert.deepEqual(set, { ok: true, value: '12' });
    await env.app.run(async (file) => {
      document.querySelector(`.pk-open-row[data-pk-path="${CSS.escape(file)}"] [aria-label^="Close"]`).click();
      for (let i = 0; i < 200 && document.querySelector('.pk-pdf'); i++) await new Promise((r) => setTimeout(r, 10));
      await window.__PAPERLARK__.window.simulateDrop([file]);
    }, path);
    const view = await env.app.waitFor(() => {
      const page = document.querySelector('#pk-main-content input[aria-label="Page number"]');
      const zoom = document.querySelector('#pk-main-content input[aria-label="Zoom percentage"]');
      const layer = document.querySelector('#pk-main-content .pk-pdf-page[data-page="12"] .textLayer');
      return page && layer && page.value === '12' && [page.value, zoom.value];
    }, { timeout: 30000 });
    assert.deepEqual(view, ['12', '150']);
  });
});

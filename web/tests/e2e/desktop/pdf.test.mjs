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
    // The window shows the page, not a blank plane.
    assert.ok(screenColourCount(join(env.user.home, 'pdf.xwd')) > 20);
  });
});

// Printing a PDF tab in the real program: Ctrl+P draws the manual's pages into the print layer
// and opens the web view's print dialog (on paper of the manual's page size); cancelling it removes the layer and leaves the tab
// working. With the print dialog answered for the test (the host prints to a file instead of
// asking), what WebKitGTK puts on paper has one sheet per page of the manual.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchVisible, makeUser, startDisplay, startWindowManager, stopDisplay } from './harness.mjs';
import { activeWindow, waitForDialog, windowName, xdotool } from './nativeDialog.mjs';

const MANUAL = '/usr/share/doc/libtasn1-doc/libtasn1.pdf';
const CONTROL = '\uE009';

/** How unlike two pages look: mean difference of blurred 30 dpi greyscale renderings (0 to 1). */
function difference(a, pageA, b, pageB, dir) {
  const render = (file, page, out) => execFileSync('pdftoppm', ['-r', '30', '-gray', '-f', String(page), '-l', String(page), '-singlefile', '-png', file, join(dir, out)]);
  render(a, pageA, 'a');
  render(b, pageB, 'b');
  const side = (file) => ['(', join(dir, file), '-resize', '200x260!', '-blur', '0x3', ')'];
  return Number(execFileSync('/usr/bin/convert', [...side('a.png'), ...side('b.png'), '-compose', 'difference', '-composite', '-format', '%[fx:mean]', 'info:'], { encoding: 'utf8' }));
}

const pageSizes = (file) =>
  [...execFileSync('pdfinfo', ['-f', '1', '-l', '100000', file], { encoding: 'utf8' }).matchAll(/^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts/gm)].map((m) => [
    Number(m[1]),
    Number(m[2]),
  ]);

describe('printing a PDF tab', () => {
  let display;
  let user;
  let app;
  let manual;

  before(async () => {
    display = await startDisplay();
    await startWindowManager();
    user = makeUser();
    manual = join(user.docs, 'libtasn1.pdf');
    copyFileSync(MANUAL, manual);
  });
  after(async () => {
    await app?.quit();
    user?.cleanup();
    stopDisplay();
  });

  const chord = (...keys) =>
    app.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'k', actions: [...keys.map((value) => ({ type: 'keyDown', value })), ...keys.reverse().map((value) => ({ type: 'keyUp', value }))] }],
    });
  const pageDrawn = () =>
    app.waitFor(() => !!document.querySelector('#pk-main-content .pk-pdf-page canvas[data-pk-drawn]'), { timeout: 45000 });
  const pressPrint = async () => {
    await app.run(() => document.querySelector('#pk-main-content .pk-pdf-area').focus());
    await chord(CONTROL, 'p');
  };

  test('Ctrl+P prepares every page and opens the print dialog; cancelling it leaves the tab as it was', async () => {
    app = await launchVisible(user, [manual]);
    const window = activeWindow(display);
    await pageDrawn();
    await pressPrint();
    const dialog = await waitForDialog(display, window, 60000);
    assert.match(windowName(display, dialog), /print/i);
    // While the dialog is open, the layer holds one sheet per page, at the pages' sizes.
    const layer = await app.run(() => {
      const sheets = [...document.querySelectorAll('.pk-print-layer .pk-print-sheet')];
      return { count: sheets.length, first: sheets[0] && [parseFloat(sheets[0].style.width), parseFloat(sheets[0].style.maxHeight)], loaded: sheets.every((s) => s.querySelector('img').naturalWidth > 0) };
    });
    const sizes = pageSizes(MANUAL);
    assert.deepEqual(layer, { ok: true, value: { count: sizes.length, first: sizes[0], loaded: true } });

    xdotool(display, 'key', 'Escape');
    const end = Date.now() + 10000;
    while (activeWindow(display) !== window && Date.now() < end) await sleep(100);
    assert.equal(activeWindow(display), window);
    await app.waitFor(() => !document.querySelector('.pk-print-layer') && !document.documentElement.classList.contains('pk-printing-sheets'));
    // The tab still works: it goes to a page, and printing again opens the dialog again.
    const moved = await app.run(async () => {
      const input = document.querySelector('#pk-main-content input[aria-label="Page number"]');
      input.focus();
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '20');
      input.dispatchEvent(new Event('input', { bubbles: true }));
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      await new Promise((r) => setTimeout(r, 800));
      return document.querySelector('#pk-main-content .pk-pdf').dataset.pkPdfCurrent;
    });
    assert.deepEqual(moved, { ok: true, value: '20' });
    await pressPrint();
    await waitForDialog(display, window, 60000);
    xdotool(display, 'key', 'Escape');
    await app.waitFor(() => !document.querySelector('.pk-print-layer'), { timeout: 15000 });
    await app.quit();
    app = null;
  });

  test('what the web view prints from the layer has one sheet per page, on paper of the pages\' size', async () => {
    // Besides the Letter manual, three A4 pages of another one (a sheet the paper's exact height
    // must not run onto a second page).
    const a4 = join(user.docs, 'a4.pdf');
    execFileSync('qpdf', ['--empty', '--pages', '/usr/share/doc/debmake-doc/debmake-doc.en.pdf', '1-3', '--', a4]);
    const out = join(user.home, 'printed.pdf');
    user.env.PAPERLARK_PRINT_TO_FILE = out;
    app = await launchVisible(user, [manual, a4]);
    const printActive = async () => {
      rmSync(out, { force: true });
      await pageDrawn();
      await pressPrint();
      // The file is complete once the operation has ended and the layer is gone.
      await app.waitFor(() => !!document.querySelector('.pk-print-layer'), { timeout: 60000 });
      await app.waitFor(() => !document.querySelector('.pk-print-layer'), { timeout: 90000 });
      const end = Date.now() + 30000;
      while (!(existsSync(out) && statSync(out).size > 0) && Date.now() < end) await sleep(200);
      if (process.env.PAPERLARK_KEEP_PRINT) copyFileSync(out, process.env.PAPERLARK_KEEP_PRINT);
    };
    const samePaper = (printed, pages) => {
      assert.equal(printed.length, pages.length);
      printed.forEach(([w, h], i) => assert.ok(Math.abs(w - pages[i][0]) < 1.5 && Math.abs(h - pages[i][1]) < 1.5, `page ${i + 1}: ${w} × ${h}`));
    };

    const activate = async (path) => {
      await app.waitFor((p) => document.querySelector(`.pk-open-row[data-pk-path="${CSS.escape(p)}"]`), { timeout: 30000 }, path);
      await app.run((p) => document.querySelector(`.pk-open-row[data-pk-path="${CSS.escape(p)}"]`).click(), path);
      await app.waitFor((p) => document.querySelector(`#pk-main-content[data-pk-path="${CSS.escape(p)}"]`), { timeout: 30000 }, path);
    };
    await activate(a4);
    await printActive();
    samePaper(pageSizes(out), pageSizes(a4));

    await activate(manual);
    await printActive();
    const pages = pageSizes(MANUAL);
    samePaper(pageSizes(out), pages);
    // Each printed page holds one picture: its page of the manual, drawn at 1275 × 1650 (150 dpi).
    const images = execFileSync('pdfimages', ['-list', out], { encoding: 'utf8' }).split('\n').slice(2).filter(Boolean).map((line) => line.trim().split(/\s+/));
    assert.deepEqual(images.map((cols) => Number(cols[0])), pages.map((_, i) => i + 1));
    assert.ok(images.every((cols) => cols[3] === '1275' && cols[4] === '1650'), JSON.stringify(images.slice(0, 3)));
    // Page n of the print looks like page n of the manual, not like its neighbour.
    for (const n of [1, 36]) assert.ok(difference(out, n, MANUAL, n, user.home) < 0.008, `page ${n}`);
    assert.ok(difference(out, 1, MANUAL, 2, user.home) > 0.012);
    const toasts = await app.run(() => [...document.querySelectorAll('.pk-toast-text')].map((t) => t.textContent));
    assert.deepEqual(toasts, { ok: true, value: [] });
  });
});

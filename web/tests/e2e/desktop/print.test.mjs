// Printing a Word document and a Markdown document in the real program, with the print dialog
// answered for the test (the host prints to a file instead of asking): the printed file holds the
// document's pages and text, on white paper, and none of the window's interface.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { recordEvents, repoRoot, useVisibleApp } from './harness.mjs';

const CONTROL = '\uE009';
const WORD = join(repoRoot, 'web/tests/fixtures/docx/policy.docx');
// Long enough for more than one page.
const MARKDOWN = [
  '# Harbour log',
  '',
  // Entries of uneven length, so that some heading falls near a sheet's end.
  ...Array.from({ length: 40 }, (_, i) => `## Entry ${i + 1}\n\n${Array(1 + ((i * 7) % 5)).fill(`The tide turned at dawn and the pilot boat ${i + 1} went out past the breakwater.`).join(' ')}\n`),
  '',
  'Last line of the harbour log.',
].join('\n');
// Texts of the window's interface that must stay off the paper.
const INTERFACE = ['DOCUMENTS', 'report.docx', 'log.md', 'Outline', 'Page Setup'];

const pdfPages = (file) => Number(/^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))?.[1] ?? 0);
const pdfText = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
/** How tinted a page is: the mean saturation of a small rendering (0 on white paper with black text; the window's cream background is about 0.5). */
const tint = (file, page, dir) => {
  execFileSync('pdftoppm', ['-r', '20', '-f', String(page), '-l', String(page), '-singlefile', '-png', file, join(dir, 'page')]);
  return Number(execFileSync('/usr/bin/convert', [join(dir, 'page.png'), '-colorspace', 'HSL', '-channel', 'G', '-separate', '+channel', '-format', '%[fx:mean]', 'info:'], { encoding: 'utf8' }));
};

describe('printing documents', () => {
  let word;
  let markdown;
  let out;
  const env = useVisibleApp({
    files: (user) => {
      word = join(user.docs, 'report.docx');
      copyFileSync(WORD, word);
      markdown = join(user.docs, 'log.md');
      writeFileSync(markdown, MARKDOWN);
      out = join(user.home, 'printed.pdf');
      user.env.PAPERLARK_PRINT_TO_FILE = out;
      return [word, markdown];
    },
  });

  const chord = (...keys) =>
    env.app.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'k', actions: [...keys.map((value) => ({ type: 'keyDown', value })), ...keys.reverse().map((value) => ({ type: 'keyUp', value }))] }],
    });
  const activate = async (path) => {
    await env.app.waitFor((p) => document.querySelector(`.pk-open-row[data-pk-path="${CSS.escape(p)}"]`), { timeout: 30000 }, path);
    await env.app.run((p) => document.querySelector(`.pk-open-row[data-pk-path="${CSS.escape(p)}"]`).click(), path);
    await env.app.waitFor((p) => document.querySelector(`#pk-main-content[data-pk-path="${CSS.escape(p)}"]`), { timeout: 30000 }, path);
  };
  /** Ctrl+P with the document focused; resolves with the operation's outcome once the file is written. */
  const print = async (focus) => {
    rmSync(out, { force: true });
    await env.app.run(() => (window.__events = []));
    await env.app.run((selector) => document.querySelector(selector).focus(), focus);
    await chord(CONTROL, 'p');
    const finished = await env.app.waitFor(() => window.__events.find(([name]) => name === 'print-finished')?.[1], { timeout: 90000 });
    const end = Date.now() + 30000;
    while (!(existsSync(out) && statSync(out).size > 0) && Date.now() < end) await sleep(200);
    if (process.env.PAPERLARK_KEEP_PRINT) copyFileSync(out, `${process.env.PAPERLARK_KEEP_PRINT}-${focus.includes('we-doc') ? 'word' : 'md'}.pdf`);
    return finished;
  };
  const interfaceOnPaper = (text) => INTERFACE.filter((t) => text.includes(t));

  test('a Word document prints its pages from the print layer, which goes afterwards', async () => {
    await recordEvents(env.app, ['print-finished']);
    await activate(word);
    await env.app.waitFor(() => document.querySelector('#pk-main-content .pk-we-doc')?.innerText.includes('Packaging notes'), { timeout: 60000 });
    await env.app.waitFor(() => document.querySelectorAll('#pk-main-content .layout-page').length > 1, { timeout: 60000 });
    const onScreen = await env.app.run(() => document.querySelectorAll('#pk-main-content .layout-page').length);
    const finished = await print('#pk-main-content .pk-we-doc');
    assert.deepEqual(finished, { outcome: 'printed', message: '' });
    // As many sheets as the pane shows pages.
    const pages = pdfPages(out);
    assert.ok(pages > 1, `${pages} pages`);
    assert.equal(pages, onScreen.value);
    const text = pdfText(out);
    for (const words of ['Packaging notes', 'This manual is free software', 'Neil Schemenauer']) assert.ok(text.includes(words), words);
    assert.deepEqual(interfaceOnPaper(text), []);
    // Each sheet ends with its page's number, as the pane shows it at the page's foot (the
    // document has no footer of its own).
    for (let n = 1; n <= pages; n++) {
      const sheet = execFileSync('pdftotext', ['-layout', '-f', String(n), '-l', String(n), out, '-'], { encoding: 'utf8' }).trim().split('\n');
      assert.equal(sheet.at(-1).trim(), String(n), `page ${n} ends with: ${sheet.at(-1)}`);
    }
    // Paper of the document's size (Letter), not of the window.
    assert.match(execFileSync('pdfinfo', [out], { encoding: 'utf8' }), /Page size:\s+612 x 792 pts/);
    await env.app.waitFor(() => !document.querySelector('.pk-print-layer') && !document.documentElement.classList.contains('pk-printing-sheets'));
    const toasts = await env.app.run(() => [...document.querySelectorAll('.pk-toast-text')].map((t) => t.textContent));
    assert.deepEqual(toasts, { ok: true, value: [] });
  });

  test('a Markdown document prints its reading view whole, on white paper, without the interface', async () => {
    await activate(markdown);
    // The reading view builds far parts as they come near; printing builds them all.
    await env.app.waitFor(() => document.querySelector('#pk-main-content [data-pk-ready]')?.textContent.includes('Harbour log'), { timeout: 45000 });
    const finished = await print('#pk-main-content [data-document-scroll]');
    assert.deepEqual(finished, { outcome: 'printed', message: '' });
    const pages = pdfPages(out);
    assert.ok(pages > 1, `${pages} pages`);
    const text = pdfText(out);
    for (const words of ['Harbour log', 'Entry 1', 'Entry 40', 'Last line of the harbour log.']) assert.ok(text.includes(words), words);
    assert.deepEqual(interfaceOnPaper(text), []);
    // The paper is white, not the window's background, and no sheet is left over at the end.
    for (const page of [1, pages]) assert.ok(tint(out, page, env.user.home) < 0.02, `page ${page}`);
    assert.ok(pdfText(out).split('\f').at(-2).includes('Last line of the harbour log.'));
    // No sheet ends with a heading: each heading goes to paper with the text it heads.
    for (const [n, sheet] of text.split('\f').slice(0, -1).entries()) {
      const last = sheet.trim().split('\n').at(-1).trim();
      assert.doesNotMatch(last, /^Entry \d+$/, `sheet ${n + 1} ends with its heading ${last}`);
    }
  });
});

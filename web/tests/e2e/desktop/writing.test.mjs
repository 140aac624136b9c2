// Writing in the real program, its native dialogs answered with X key events: a draft saved as
// notes.md becomes a Markdown tab and a recent document; a Markdown file exported as HTML is a
// page that Chromium renders with its own style sheet, code and math; Ctrl+P opens the print
// dialog; a copied path opens from the clipboard; paint hands the image to the image editor;
// exports and saves onto a full file system say why and keep the edits.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { appendFileSync, copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { launchVisible, makeUser, startDisplay, startWindowManager, stopDisplay } from './harness.mjs';
import { setTimeout as sleep } from 'node:timers/promises';
import { activeWindow, chooseInFileDialog, waitForDialog, windowName, xdotool } from './nativeDialog.mjs';

const CONTROL = '\uE009';
const SHIFT = '\uE008';
// A real Markdown file (GLib's read-me, with code blocks), with a formula added at its end.
const README = '/usr/share/doc/libglib2.0-0/README.md';
const FORMULA = '\n## Formula\n\nEnergy is $E = mc^2$, and\n\n$$\n\\int_0^1 x^2\\,dx = \\frac{1}{3}\n$$\n';

describe('writing through the native dialogs', () => {
  const shared = {};
  const files = {};
  let display;
  let full = null;

  before(async () => {
    display = await startDisplay();
    await startWindowManager();
    shared.user = makeUser();
    const { docs } = shared.user;
    files.readme = join(docs, 'README.md');
    copyFileSync(README, files.readme);
    appendFileSync(files.readme, FORMULA);
    // A text whose content names another document: copied, then opened from the clipboard.
    files.target = join(docs, 'from clipboard.md');
    writeFileSync(files.target, '# Reached through the clipboard\n');
    files.pointer = join(docs, 'pointer.txt');
    writeFileSync(files.pointer, `"${files.target}"\n`);
    // A file system with no room for a second copy of its one file (root only: mount).
    full = join(docs, 'full');
    mkdirSync(full);
    if (spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=256k', 'tmpfs', full]).status === 0) {
      files.full = join(full, 'big.txt');
      writeFileSync(files.full, `${'a line of the big file\n'.repeat(6000)}`);
      spawnSync('dd', ['if=/dev/zero', `of=${join(full, 'filler')}`, 'bs=4k', 'count=200'], { stdio: 'ignore' });
    } else {
      full = null;
    }
    // ImageMagick's built-in rose, and an image editor that notes what it was asked to open.
    files.image = join(docs, 'rose.png');
    spawnSync('/usr/bin/convert', ['rose:', files.image]);
    const bin = join(shared.user.home, 'bin');
    mkdirSync(bin);
    files.painted = join(shared.user.home, 'painted');
    writeFileSync(join(bin, 'pinta'), `#!/bin/sh\nprintf '%s\\n' "$@" > '${files.painted}'\n`, { mode: 0o755 });
    shared.user.env.PATH = `${bin}:${shared.user.env.PATH}`;
    shared.app = await launchVisible(shared.user, [files.readme, files.pointer, files.image, ...(files.full ? [files.full] : [])]);
    shared.window = activeWindow(display);
  });
  after(async () => {
    await shared.app?.quit();
    if (full) spawnSync('umount', ['-l', full]);
    shared.user?.cleanup();
    stopDisplay();
  });

  const chord = (...keys) =>
    shared.app.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'k', actions: [...keys.map((value) => ({ type: 'keyDown', value })), ...keys.reverse().map((value) => ({ type: 'keyUp', value }))] }],
    });
  const waitText = (text, timeout = 15000) => shared.app.waitFor((t) => document.body.innerText.includes(t), { timeout }, text);
  const typeInto = async (selector, text) => {
    const box = Object.values(await shared.app.command('POST', '/element', { using: 'css selector', value: selector }))[0];
    await shared.app.command('POST', `/element/${box}/value`, { text });
  };
  async function activate(path) {
    await shared.app.waitFor((p) => document.querySelector(`.pk-open-row[data-pk-path="${CSS.escape(p)}"]`), { timeout: 60000 }, path);
    await shared.app.run((p) => document.querySelector(`.pk-open-row[data-pk-path="${CSS.escape(p)}"]`).click(), path);
    await shared.app.waitFor((p) => document.querySelector(`#pk-main-content[data-pk-path="${CSS.escape(p)}"]`), { timeout: 30000 }, path);
  }

  test('a draft saved as notes.md becomes a Markdown tab and a recent document', async () => {
    await shared.app.waitFor(() => document.querySelector('.pk-open-row'), { timeout: 60000 });
    await chord(CONTROL, 'n');
    await shared.app.waitFor(() => document.querySelector('#pk-main-content.is-txt .cm-content'), { timeout: 30000 });
    await typeInto('#pk-main-content .cm-content', '# Notes\uE007\uE007Typed into a draft.');
    await chord(CONTROL, 's');
    const target = join(shared.user.docs, 'notes.md');
    await chooseInFileDialog(display, shared.window, target);
    await waitText('Saved notes.md');
    assert.equal(readFileSync(target, 'utf8'), '# Notes\n\nTyped into a draft.');
    // The same tab, now the file: a Markdown plane showing the rendered heading, and clean.
    const tab = await shared.app.waitFor(
      (p) => {
        const plane = document.querySelector(`#pk-main-content[data-pk-path="${CSS.escape(p)}"].is-md`);
        const row = document.querySelector(`.pk-open-row[data-pk-path="${CSS.escape(p)}"]`);
        const drafts = [...document.querySelectorAll('.pk-open-row')].filter((r) => r.getAttribute('data-pk-path').startsWith('untitled:')).length;
        return plane?.querySelector('h1')?.textContent.includes('Notes') && row ? { dirty: row.getAttribute('data-pk-dirty'), drafts } : null;
      },
      { timeout: 30000 },
      target,
    );
    assert.deepEqual(tab, { dirty: null, drafts: 0 });
    const recent = await shared.app.invoke('list_recent');
    assert.ok(recent.ok && recent.value.some((entry) => entry.display_name === 'notes.md'), JSON.stringify(recent));
  });

  test('Markdown exported as HTML is a page that Chromium renders with its code and math', async () => {
    await activate(files.readme);
    await chord(CONTROL, SHIFT, 'p');
    await shared.app.waitFor(() => document.querySelector('.pk-palette-input'));
    await typeInto('.pk-palette-input', 'Export as HTML');
    await shared.app.waitFor(() => document.querySelector('.pk-palette [aria-selected="true"]')?.textContent.includes('Export as HTML'));
    await chord('\uE007');
    const target = join(shared.user.docs, 'glib.html');
    await chooseInFileDialog(display, shared.window, target);
    await waitText('Exported glib.html');
    const page = readFileSync(target, 'utf8');
    assert.match(page, /^<!doctype html>\n<html lang="en">\n/);
    assert.match(page, /<title>README<\/title>/);

    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'], headless: true });
    try {
      const tab = await browser.newPage({ viewport: { width: 900, height: 1200 } });
      await tab.goto(pathToFileURL(target).href);
      const seen = await tab.evaluate(() => {
        const code = document.querySelector('pre code');
        const math = document.querySelector('code.math-display');
        return {
          title: document.title,
          h1: document.querySelector('h1')?.textContent,
          code: code?.textContent.length > 0,
          codeBackground: getComputedStyle(code.parentElement).backgroundColor,
          codeFont: getComputedStyle(code).fontFamily,
          inlineMath: document.querySelector('code.math-inline')?.textContent,
          displayMath: math?.textContent.trim(),
          bodyWidth: document.body.getBoundingClientRect().width,
        };
      });
      assert.deepEqual(seen, {
        title: 'README',
        h1: 'GLib',
        code: true,
        codeBackground: 'rgb(244, 241, 234)',
        codeFont: 'ui-monospace, SFMono-Regular, Menlo, monospace',
        inlineMath: 'E = mc^2',
        displayMath: '\\int_0^1 x^2\\,dx = \\frac{1}{3}',
        // 44rem of text and 1.25rem of padding on each side: the page's own style sheet applies.
        bodyWidth: 744,
      });
      await tab.screenshot({ path: join(shared.user.home, 'export.png'), fullPage: true });
      if (process.env.PAPERLARK_KEEP_SHOTS) copyFileSync(join(shared.user.home, 'export.png'), process.env.PAPERLARK_KEEP_SHOTS);
    } finally {
      await browser.close();
    }
  });

  test('Ctrl+P opens the print dialog of the web view', async () => {
    await activate(files.readme);
    await shared.app.run(() => document.querySelector('#pk-main-content').focus());
    await chord(CONTROL, 'p');
    const dialog = await waitForDialog(display, shared.window);
    assert.match(windowName(display, dialog), /print/i);
    xdotool(display, 'key', 'Escape');
    const end = Date.now() + 10000;
    while (activeWindow(display) !== shared.window && Date.now() < end) await sleep(100);
    assert.equal(activeWindow(display), shared.window);
  });

  test('a path copied from a document opens from the clipboard with Ctrl+V outside text', async () => {
    await activate(files.pointer);
    await chord(CONTROL, SHIFT, 'p');
    await shared.app.waitFor(() => document.querySelector('.pk-palette-input'));
    await typeInto('.pk-palette-input', 'Copy document contents');
    await shared.app.waitFor(() => document.querySelector('.pk-palette [aria-selected="true"]')?.textContent.includes('Copy document contents'));
    await chord('\uE007');
    await waitText('Document contents copied');
    // Outside text: the focus on the sidebar's open documents, not in the editor.
    await shared.app.run(() => document.querySelector('.pk-open-row[data-pk-active]').focus());
    await chord(CONTROL, 'v');
    await shared.app.waitFor(
      (p) => document.querySelector(`#pk-main-content[data-pk-path="${CSS.escape(p)}"] h1`)?.textContent.includes('Reached through the clipboard'),
      { timeout: 20000 },
      files.target,
    );
  });

  test('paint in the status bar opens the image in the desktop image editor', async () => {
    await activate(files.image);
    await shared.app.run(() => document.querySelector('[data-pk-status-paint]').click());
    const end = Date.now() + 10000;
    while (!existsSync(files.painted) && Date.now() < end) await sleep(100);
    await sleep(200);
    assert.equal(readFileSync(files.painted, 'utf8'), `${files.image}\n`);
  });

  test('plain text export writes the text, and one onto a full file system says why in a toast', async (t) => {
    await activate(files.readme);
    const exportTo = async (target) => {
      await chord(CONTROL, SHIFT, 'p');
      await shared.app.waitFor(() => document.querySelector('.pk-palette-input'));
      await typeInto('.pk-palette-input', 'Export as plain text');
      await shared.app.waitFor(() => document.querySelector('.pk-palette [aria-selected="true"]')?.textContent.includes('Export as plain text'));
      await chord('\uE007');
      await chooseInFileDialog(display, shared.window, target);
    };
    const target = join(shared.user.docs, 'glib.txt');
    await exportTo(target);
    await waitText('Exported glib.txt');
    const text = readFileSync(target, 'utf8');
    assert.ok(text.startsWith('GLib\n\nGLib is the low-level core library'), text.slice(0, 80));
    assert.ok(!text.includes('##') && text.endsWith('\\int_0^1 x^2\\,dx = \\frac{1}{3}\n'), text.slice(-80));
    if (!full) return t.skip('mounting a tmpfs needs root');
    await exportTo(join(full, 'glib.txt'));
    const toast = await shared.app.waitFor(() => [...document.querySelectorAll('.pk-toasts *')].map((e) => e.textContent).find((x) => x.startsWith('Export failed: ')), { timeout: 15000 });
    assert.match(toast, /space/i);
  });

  test('a save onto a full file system shows the host error and keeps the edits', async (t) => {
    if (!full) return t.skip('mounting a tmpfs needs root');
    await activate(files.full);
    const before = readFileSync(files.full);
    await shared.app.waitFor(() => document.querySelector('#pk-main-content .cm-content'), { timeout: 30000 });
    await typeInto('#pk-main-content .cm-content', 'Typed: ');
    await shared.app.waitFor(() => document.querySelector('.pk-open-row[data-pk-active][data-pk-dirty="true"]'));
    await chord(CONTROL, 's');
    const shown = await shared.app.waitFor(() => document.querySelector('[data-pk-error-text]')?.textContent, { timeout: 15000 });
    assert.match(shown, /space/i);
    assert.ok(readFileSync(files.full).equals(before));
    const state = await shared.app.waitFor((p) => {
      const draft = JSON.parse(localStorage.getItem(`pk.filedraft.${p}`) ?? 'null');
      return draft?.text.startsWith('Typed: ') && { dirty: document.querySelector('.pk-open-row[data-pk-active]').getAttribute('data-pk-dirty'), draft: draft.text.slice(0, 30) };
    }, { timeout: 5000 }, files.full);
    assert.deepEqual(state, { dirty: 'true', draft: 'Typed: a line of the big file\n' });
  });
});

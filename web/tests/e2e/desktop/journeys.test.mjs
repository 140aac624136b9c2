// Journeys through the real program: opening from the command line, the
// session across a restart, files changed by other programs, the window
// buttons.
import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { App, makeUser, startDisplay, startWindowManager, stopDisplay } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const tabs = () => Array.from(document.querySelectorAll('.pk-open-row[data-pk-path]')).map((row) => ({
  path: row.getAttribute('data-pk-path'), active: row.getAttribute('data-pk-active') === 'true',
}));

async function element(app, selector) {
  const found = await app.command('POST', '/element', { using: 'css selector', value: selector });
  return Object.values(found)[0];
}

describe('journeys', () => {
  let user;
  before(async () => {
    await startDisplay();
    await startWindowManager();
    user = makeUser();
  });
  after(() => {
    user?.cleanup();
    stopDisplay();
  });

  test('files named on the command line open; the session comes back after a restart without the deleted file', async () => {
    const notes = join(user.docs, 'notes.md');
    const todo = join(user.docs, 'todo.txt');
    const gone = join(user.docs, 'gone.txt');
    writeFileSync(notes, '# Notes\n\nFirst paragraph.\n');
    writeFileSync(todo, 'milk\nbread\n');
    writeFileSync(gone, 'soon deleted\n');
    let app = await App.launch(user, [notes, todo, gone]);
    try {
      const opened = await app.waitFor((n) => {
        const list = (() => Array.from(document.querySelectorAll('.pk-open-row[data-pk-path]')).map((row) => ({
          path: row.getAttribute('data-pk-path'), active: row.getAttribute('data-pk-active') === 'true' })))();
        return list.length === n && list;
      }, { timeout: 15000 }, 3);
      // The first file is in front, the rest opened behind it, in order.
      assert.deepEqual(opened, [
        { path: notes, active: true }, { path: todo, active: false }, { path: gone, active: false },
      ]);
      const heading = await app.waitFor(() => document.querySelector('#pk-main-content h1')?.textContent);
      assert.match(heading, /^Notes/);
      await sleep(800); // the session is saved as the tab list settles
    } finally {
      await app.quit();
    }

    rmSync(gone);
    app = await App.launch(user);
    try {
      const restored = await app.waitFor(() => {
        const list = Array.from(document.querySelectorAll('.pk-open-row[data-pk-path]')).map((r) => r.getAttribute('data-pk-path'));
        return list.length === 2 && list;
      }, { timeout: 15000 });
      assert.deepEqual(restored, [notes, todo]);
      // The host leaves a vanished file out of the saved session, so it
      // is dropped quietly: no error dialog.
      assert.deepEqual(await app.run(() => document.querySelectorAll('[role=alertdialog]').length), { ok: true, value: 0 });
    } finally {
      await app.quit();
    }
  });

  test('a clean tab reloads a file changed on disk; a dirty one asks', async () => {
    const path = join(user.docs, 'shared.txt');
    writeFileSync(path, 'version one\n');
    const app = await App.launch(user, [path]);
    try {
      await app.waitFor((p) => document.querySelector(`#pk-main-content[data-pk-path="${p}"] textarea`), {}, path);
      await sleep(500);
      writeFileSync(path, 'version two\n');
      const reloaded = await app.waitFor(() => {
        const text = document.querySelector('#pk-main-content textarea')?.value;
        return text === 'version two\n' && text;
      });
      assert.equal(reloaded, 'version two\n');

      // Unsaved typing, then another program writes the file.
      const box = await element(app, '#pk-main-content textarea');
      await app.command('POST', `/element/${box}/value`, { text: ' edited' });
      await app.waitFor(() => document.querySelector('.pk-open-row[data-pk-dirty="true"]'));
      writeFileSync(path, 'version three\n');
      const dialog = await app.waitFor(() => {
        const d = document.querySelector('[role=alertdialog]');
        return d && (d.getAttribute('aria-label') || d.querySelector('h2,h1,[id]')?.textContent || d.textContent);
      });
      assert.match(dialog, /File changed on disk/);
      // The user's text is still there.
      assert.match((await app.run(() => document.querySelector('#pk-main-content textarea').value)).value, /edited/);
    } finally {
      await app.quit();
    }
  });

  test('the window buttons minimise, maximise and close', async () => {
    const app = await App.launch(user);
    try {
      await app.waitFor(() => window.__PAPERLARK__.window.isVisible());
      await app.command('POST', `/element/${await element(app, '#pk-window-maximize')}/click`, {});
      assert.equal(await app.waitFor(() => window.__PAPERLARK__.window.isMaximized()), true);
      await app.command('POST', `/element/${await element(app, '#pk-window-maximize')}/click`, {});
      await app.waitFor(async () => !(await window.__PAPERLARK__.window.isMaximized()));

      await app.command('POST', `/element/${await element(app, '#pk-window-minimize')}/click`, {});
      await app.waitFor(async () => !(await window.__PAPERLARK__.window.isVisible()));
      await app.run(() => window.__PAPERLARK__.window.focus());
      await app.waitFor(() => window.__PAPERLARK__.window.isVisible());

      await app.command('POST', `/element/${await element(app, '#pk-window-close')}/click`, {});
      let gone = false;
      for (let i = 0; i < 100 && !gone; i++) {
        gone = typeof (await app.run(() => 1).catch((e) => String(e))) === 'string';
        if (!gone) await sleep(100);
      }
      assert.ok(gone, 'the window is still open');
    } finally {
      await app.quit();
    }
  });
});

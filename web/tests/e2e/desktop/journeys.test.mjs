// Journeys through the real program: opening from the command line, the
// session across a restart, files changed by other programs, the window
// buttons.
import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { App, makeUser, startDisplay, startWindowManager, stopDisplay, waitForInterface } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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

  test('a pinned document stays pinned and first after a restart; the recent list reopens what was open before', async () => {
    // A user of its own, so that no session of an earlier test comes back.
    const own = makeUser();
    const first = join(own.docs, 'first.md');
    const second = join(own.docs, 'second.txt');
    writeFileSync(first, '# First\n');
    writeFileSync(second, 'second\n');
    let app = await App.launch(own, [first, second]);
    try {
      await app.waitFor((n) => document.querySelectorAll('.pk-open-row[data-pk-path]').length === n, { timeout: 15000 }, 2);
      await app.run(() => document.querySelector('[aria-label="Pin second"]').click());
      assert.deepEqual(await app.waitFor(() => document.querySelector('[aria-label="Unpin second"][aria-pressed="true"]') && (() => Array.from(document.querySelectorAll('.pk-open-row[data-pk-path]')).map((r) => r.getAttribute('data-pk-path')))()), [second, first]);
      await sleep(800); // the session is saved as the tab list settles
    } finally {
      await app.quit();
    }

    app = await App.launch(own);
    try {
      const restored = await app.waitFor(() => {
        const list = Array.from(document.querySelectorAll('.pk-open-row[data-pk-path]')).map((r) => r.getAttribute('data-pk-path'));
        const star = document.querySelector('[aria-label="Unpin second"][aria-pressed="true"]');
        return list.length === 2 && star && list;
      }, { timeout: 15000 });
      assert.deepEqual(restored, [second, first]);

      // Close the unpinned document, then bring it back from the recent list.
      await app.run(() => document.querySelector('[aria-label="Close first"]').click());
      await app.waitFor(() => document.querySelectorAll('.pk-open-row[data-pk-path]').length === 1);
      await app.run(() => document.querySelector('[aria-label="Recent documents"]').click());
      const names = await app.waitFor(() => {
        const items = Array.from(document.querySelectorAll('[role=menu][aria-label="Recent documents"] [role=menuitem]'));
        return items.length >= 2 && items.map((i) => i.lastElementChild.textContent);
      });
      assert.ok(names.includes('first.md') && names.includes('second.txt'), JSON.stringify(names));
      await app.run(() => Array.from(document.querySelectorAll('[role=menu][aria-label="Recent documents"] [role=menuitem]')).find((i) => i.lastElementChild.textContent === 'first.md').click());
      const reopened = await app.waitFor((path) => document.querySelector('.pk-open-row[data-pk-active="true"]')?.getAttribute('data-pk-path') === path && (() => Array.from(document.querySelectorAll('.pk-open-row[data-pk-path]')).map((r) => r.getAttribute('data-pk-path')))(), { timeout: 10000 }, first);
      assert.deepEqual(reopened, [second, first]);
    } finally {
      await app.quit();
      own.cleanup();
    }
  });

  test('a clean tab reloads a file changed on disk; a dirty one asks', async () => {
    const path = join(user.docs, 'shared.txt');
    writeFileSync(path, 'version one\n');
    const app = await App.launch(user, [path]);
    try {
      await app.waitFor((p) => document.querySelector(`#pk-main-content[data-pk-path="${p}"] .cm-content`), {}, path);
      await sleep(500);
      writeFileSync(path, 'version two\n');
      const reloaded = await app.waitFor(() => {
        const text = (() => { const c = document.querySelector('#pk-main-content .cm-content'); return c ? Array.from(c.querySelectorAll('.cm-line'), (l) => l.textContent).join('\n') : undefined; })();
        return text === 'version two\n' && text;
      });
      assert.equal(reloaded, 'version two\n');

      // Unsaved typing, then another program writes the file.
      const box = await element(app, '#pk-main-content .cm-content');
      await app.command('POST', `/element/${box}/value`, { text: ' edited' });
      await app.waitFor(() => document.querySelector('.pk-open-row[data-pk-dirty="true"]'));
      writeFileSync(path, 'version three\n');
      const dialog = await app.waitFor(() => {
        const d = document.querySelector('[role=alertdialog]');
        return d && (d.getAttribute('aria-label') || d.querySelector('h2,h1,[id]')?.textContent || d.textContent);
      });
      assert.match(dialog, /File changed on disk/);
      // The user's text is still there.
      assert.match((await app.run(() => (() => { const c = document.querySelector('#pk-main-content .cm-content'); return c ? Array.from(c.querySelectorAll('.cm-line'), (l) => l.textContent).join('\n') : undefined; })())).value, /edited/);
    } finally {
      await app.quit();
    }
  });

  test('the window buttons minimise, maximise and close', async () => {
    const app = await App.launch(user);
    try {
      await waitForInterface(app);
      await app.command('POST', `/element/${await element(app, '#pk-window-maximize')}/click`, {});
      assert.equal(await app.waitFor(() => window.__PAPERLARK__.window.isMaximized()), true);
      await app.command('POST', `/element/${await element(app, '#pk-window-maximize')}/click`, {});
      await app.waitFor(async () => !(await window.__PAPERLARK__.window.isMaximized()));

      // The window manager may still be settling the restore: ask again
      // if the first request is not taken.
      let minimised = false;
      for (let attempt = 0; attempt < 3 && !minimised; attempt++) {
        // Clicked from the page: WebDriver's own click waits for the page to
        // paint again, which a minimised window never does.
        await app.run(() => document.querySelector('#pk-window-minimize').click());
        minimised = await app.waitFor(async () => !(await window.__PAPERLARK__.window.isVisible()), { timeout: 4000 })
          .catch(() => false);
      }
      assert.ok(minimised, 'the window did not minimise');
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

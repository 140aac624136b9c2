// Start-up with the user's folders: the web view's data folder rules and the
// database file when it cannot be used as it is.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { App, makeUser, startDisplay, stopDisplay } from './harness.mjs';

describe('start-up', () => {
  before(startDisplay);
  after(stopDisplay);

  test('a corrupt library is set aside and a missing file named on the command line is reported, both in the window', async () => {
    const user = makeUser();
    const folder = join(user.env.XDG_CONFIG_HOME, 'Paperlark');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'paperlark.db'), 'x'.repeat(4096));
    const present = join(user.home, 'present.md');
    writeFileSync(present, '# Present\n');
    const missing = join(user.home, 'missing.md');
    const app = await App.launch(user, [missing, present]);
    try {
      await app.waitFor(() => window.__PAPERLARK__.window.isVisible());
      const toasts = await app.waitFor(() => {
        const texts = Array.from(document.querySelectorAll('.pk-toast-text'), (t) => t.textContent ?? '');
        return texts.some((t) => t.includes('not found')) && texts.some((t) => t.includes('corrupt-')) ? texts : null;
      }, { timeout: 20000 });
      const copies = readdirSync(folder).filter((name) => name.startsWith('paperlark.db.corrupt-'));
      assert.equal(copies.length, 1);
      assert.equal(readFileSync(join(folder, copies[0]), 'utf8'), 'x'.repeat(4096));
      assert.ok(toasts.some((t) => t.includes(join(folder, copies[0])) && t.includes('damaged')), toasts.join('\n'));
      assert.ok(toasts.includes('1 file was not opened \u2014 1 not found: missing.md.'), toasts.join('\n'));
      assert.match(app.log.join(''), /Paperlark: the database was damaged \(file is not a database\); moved it to /);

      // The new library is on disk: a pin made now is there on the next start.
      assert.deepEqual(await app.invoke('set_window_collapsed', { collapsed: true }), { ok: true, value: null });
      const granted = await app.invoke('grant_existing_file_path', { path: present });
      assert.equal(granted.ok, true);
      assert.deepEqual(await app.invoke('toggle_pin', { path: granted.value, displayName: 'present.md', format: 'md' }), { ok: true, value: true });
    } finally {
      await app.quit();
    }
    const again = await App.launch(user);
    try {
      await again.waitFor(() => window.__PAPERLARK__.window.isVisible());
      const pinned = await again.invoke('list_pinned', {});
      assert.equal(pinned.ok, true);
      assert.deepEqual(pinned.value.map((row) => row.display_name), ['present.md']);
      assert.doesNotMatch(again.log.join(''), /could not open the on-disk database|database was damaged/);
    } finally {
      await again.quit();
      user.cleanup();
    }
  });

  test('the web view keeps its data in the data folder, or where the variable says', async () => {
    const user = makeUser();
    const defaultFolder = join(user.env.XDG_DATA_HOME, 'Paperlark', 'webview2');
    let app = await App.launch(user);
    try {
      await app.waitFor(() => window.__PAPERLARK__.window.isVisible());
      assert.ok(existsSync(defaultFolder));
      assert.doesNotMatch(app.log.join(''), /could not open the on-disk database/);
      assert.ok(existsSync(join(user.env.XDG_CONFIG_HOME, 'Paperlark', 'paperlark.db')));
    } finally {
      await app.quit();
    }

    const chosen = join(user.home, 'chosen-profile');
    user.env.WEBVIEW2_USER_DATA_FOLDER = chosen;
    const { rmSync } = await import('node:fs');
    rmSync(join(user.env.XDG_DATA_HOME, 'Paperlark'), { recursive: true, force: true });
    app = await App.launch(user);
    try {
      await app.run(() => localStorage.setItem('pk.probe', '1'));
      await app.waitFor(() => window.__PAPERLARK__.window.isVisible());
      assert.equal(existsSync(defaultFolder), false);
    } finally {
      await app.quit();
      user.cleanup();
    }
  });
});

// Start-up with the user's folders: the web view's data folder rules and the
// database fallback when the file on disk cannot be used.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { App, makeUser, startDisplay, stopDisplay } from './harness.mjs';

describe('start-up', () => {
  before(startDisplay);
  after(stopDisplay);

  test('a corrupt database falls back to memory and the program still works', async () => {
    const user = makeUser();
    mkdirSync(join(user.env.XDG_CONFIG_HOME, 'Paperlark'), { recursive: true });
    writeFileSync(join(user.env.XDG_CONFIG_HOME, 'Paperlark', 'paperlark.db'), 'x'.repeat(4096));
    const app = await App.launch(user);
    try {
      await app.waitFor(() => window.__PAPERLARK__.window.isVisible());
      assert.deepEqual(await app.invoke('set_window_collapsed', { collapsed: true }), { ok: true, value: null });
      assert.match(app.log.join(''),
        /Paperlark: could not open the on-disk database \(file is not a database\); using an in-memory database for this session\n/);
    } finally {
      await app.quit();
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

// What the host does around the page: new-window requests become web tabs,
// dropped files are granted and announced, browser keys do nothing.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchVisible, makeUser, recordEvents, startDisplay, stopDisplay } from './harness.mjs';


describe('web-view integration', () => {
  let user;
  let app;
  before(async () => {
    await startDisplay();
    user = makeUser();
    app = await launchVisible(user);
    await recordEvents(app, ['paperlark:open-url', 'open-file', 'drop-debug']);
  });
  after(async () => {
    await app?.quit();
    user?.cleanup();
    stopDisplay();
  });

  test('a link that asks for a new window opens a web tab, not a window', async () => {
    await app.run(() => {
      const a = document.createElement('a');
      a.id = 'pk-test-link';
      a.href = 'https://example.com/page';
      a.target = '_blank';
      a.textContent = 'new window link';
      a.style.cssText = 'position:fixed;left:10px;top:10px;z-index:99999;background:#fff;padding:8px';
      document.body.appendChild(a);
    });
    const element = await app.command('POST', '/element', { using: 'css selector', value: '#pk-test-link' });
    await app.command('POST', `/element/${Object.values(element)[0]}/click`, {});
    const events = await app.waitFor(() => window.__events.filter((e) => e[0] === 'paperlark:open-url'));
    assert.deepEqual(events, [['paperlark:open-url', 'https://example.com/page']]);
    const handles = await app.command('GET', '/window/handles');
    assert.equal(handles.length, 1);
    await app.run(() => document.getElementById('pk-test-link').remove());
  });

  test('dropped files are granted and opened in order; folders are skipped', async () => {
    const folder = join(user.docs, 'a folder');
    mkdirSync(folder, { recursive: true });
    const file = join(user.docs, 'dropped.md');
    writeFileSync(file, '# Dropped\n');
    await app.run(() => { window.__events.length = 0; });
    await app.run((paths) => window.__PAPERLARK__.window.simulateDrop(paths), [folder, file]);
    const events = await app.waitFor(() => window.__events.some((e) => e[0] === 'open-file') && window.__events);
    assert.deepEqual(events, [['drop-debug', 'DROP: 2 path(s)'], ['open-file', file]]);
    assert.match(app.log.join(''), /\[paperlark\]\[dragdrop\] DROP: 2 path\(s\)\n/);
  });

  test('browser keys neither reload nor print nor find', async () => {
    await app.run(() => { window.__marker = 'still here'; });
    for (const key of ['\uE035' /* F5 */]) {
      await app.command('POST', '/actions', {
        actions: [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
      });
    }
    for (const letter of ['r', 'p', 'f']) {
      await app.command('POST', '/actions', {
        actions: [{ type: 'key', id: 'k', actions: [
          { type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: letter },
          { type: 'keyUp', value: letter }, { type: 'keyUp', value: '\uE009' }] }],
      });
    }
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(await app.run(() => window.__marker), { ok: true, value: 'still here' });
  });
});

// What the host does around the page: new-window requests become web tabs,
// dropped files are granted and announced, browser keys do nothing.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { useVisibleApp } from './harness.mjs';


describe('web-view integration', () => {
  const env = useVisibleApp({
    events: ['paperlark:open-url', 'open-file', 'drop-debug'],
  });

  test('a link that asks for a new window opens a web tab, not a window', async () => {
    await env.app.run(() => {
      const a = document.createElement('a');
      a.id = 'pk-test-link';
      a.href = 'https://example.com/page';
      a.target = '_blank';
      a.textContent = 'new window link';
      a.style.cssText = 'position:fixed;left:10px;top:10px;z-index:99999;background:#fff;padding:8px';
      document.body.appendChild(a);
    });
    const element = await env.app.command('POST', '/element', { using: 'css selector', value: '#pk-test-link' });
    await env.app.command('POST', `/element/${Object.values(element)[0]}/click`, {});
    const events = await env.app.waitFor(() => { const got = window.__events.filter((e) => e[0] === 'paperlark:open-url'); return got.length > 0 && got; });
    assert.deepEqual(events, [['paperlark:open-url', 'https://example.com/page']]);
    const handles = await env.app.command('GET', '/window/handles');
    assert.equal(handles.length, 1);
    await env.app.run(() => document.getElementById('pk-test-link').remove());
  });

  test('dropped files are granted and opened in order; folders are skipped', async () => {
    const folder = join(env.user.docs, 'a folder');
    mkdirSync(folder, { recursive: true });
    const file = join(env.user.docs, 'dropped.md');
    writeFileSync(file, '# Dropped\n');
    await env.app.run(() => { window.__events.length = 0; });
    await env.app.run((paths) => window.__PAPERLARK__.window.simulateDrop(paths), [folder, file]);
    const events = await env.app.waitFor(() => window.__events.some((e) => e[0] === 'open-file') && window.__events);
    assert.deepEqual(events, [['drop-debug', 'DROP: 2 path(s)'], ['open-file', file]]);
    assert.match(env.app.log.join(''), /\[paperlark\]\[dragdrop\] DROP: 2 path\(s\)\n/);
  });

  test('browser keys neither reload nor print nor find', async () => {
    await env.app.run(() => { window.__marker = 'still here'; });
    for (const key of ['\uE035' /* F5 */]) {
      await env.app.command('POST', '/actions', {
        actions: [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
      });
    }
    for (const letter of ['r', 'p', 'f']) {
      await env.app.command('POST', '/actions', {
        actions: [{ type: 'key', id: 'k', actions: [
          { type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: letter },
          { type: 'keyUp', value: letter }, { type: 'keyUp', value: '\uE009' }] }],
      });
    }
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(await env.app.run(() => window.__marker), { ok: true, value: 'still here' });
  });
});

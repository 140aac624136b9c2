// Saving in the real program: text typed into files in legacy and UTF-16
// encodings is written back in their own encoding, byte for byte around
// the typed text, without the program taking its own write for a change on
// disk; a save the file system refuses keeps the edits and says why.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { useVisibleApp } from './harness.mjs';

const CONTROL = '\uE009';
const TYPED = 'Note: ';

const utf16le = (text) => Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]);
// "Le café coûte 2 €." in windows-1252 (é e9, û fb, € 80).
const CAFE_1252 = Buffer.from('4c6520636166e920636ffb7465203220802e0a', 'hex');

describe('saving text files', () => {
  const files = {};
  let lockedDir = null;
  const env = useVisibleApp({
    files: (user) => {
      files.legacy = join(user.docs, 'cafe.txt');
      files.wide = join(user.docs, 'wide.txt');
      lockedDir = join(user.docs, 'locked');
      mkdirSync(lockedDir);
      files.locked = join(lockedDir, 'kept.txt');
      writeFileSync(files.legacy, CAFE_1252);
      writeFileSync(files.wide, utf16le('Grüße aus Köln\nzweite Zeile\n'));
      writeFileSync(files.locked, 'as it was\n');
      // Root writes into folders whatever their mode: the folder is made immutable then.
      chmodSync(lockedDir, 0o555);
      if (process.getuid?.() === 0) spawnSync('chattr', ['+i', lockedDir]);
      return [files.legacy, files.wide, files.locked];
    },
  });
  after(() => {
    if (lockedDir && process.getuid?.() === 0) spawnSync('chattr', ['-i', lockedDir]);
    if (lockedDir) chmodSync(lockedDir, 0o755);
  });

  async function activate(path) {
    await env.app.waitFor((p) => document.querySelector(`.pk-open-row[data-pk-path="${CSS.escape(p)}"]`), { timeout: 60000 }, path);
    await env.app.run((p) => document.querySelector(`.pk-open-row[data-pk-path="${CSS.escape(p)}"]`).click(), path);
    await env.app.waitFor((p) => document.querySelector(`#pk-main-content[data-pk-path="${CSS.escape(p)}"] .cm-content`), { timeout: 30000 }, path);
  }

  async function typeAndSave(text) {
    const box = Object.values(await env.app.command('POST', '/element', { using: 'css selector', value: '#pk-main-content .cm-content' }))[0];
    await env.app.command('POST', `/element/${box}/value`, { text });
    await env.app.waitFor(() => document.querySelector('.pk-open-row[data-pk-active][data-pk-dirty="true"]'));
    await env.app.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: 's' }, { type: 'keyUp', value: 's' }, { type: 'keyUp', value: CONTROL }] }],
    });
  }

  const isDirty = async () => (await env.app.run(() => document.querySelector('.pk-open-row[data-pk-active]').getAttribute('data-pk-dirty'))).value === 'true';
  const pageText = async () => (await env.app.run(() => document.body.innerText)).value;

  for (const [name, expected] of [
    ['legacy', () => Buffer.concat([Buffer.from(TYPED, 'latin1'), CAFE_1252])],
    ['wide', () => utf16le(`${TYPED}Grüße aus Köln\nzweite Zeile\n`)],
  ]) {
    test(`Ctrl+S writes the typed text into the ${name} file in its own encoding`, async () => {
      const path = files[name];
      await activate(path);
      await typeAndSave(TYPED);
      const file = path.split('/').pop();
      await env.app.waitFor((t) => document.body.innerText.includes(t), { timeout: 15000 }, `Saved ${file}`);
      assert.equal(readFileSync(path).toString('hex'), expected().toString('hex'));
      assert.equal(await isDirty(), false);
      // The watcher sees the program's own write: no conflict comes of it.
      await sleep(1500);
      assert.ok(!(await pageText()).includes('File changed on disk'));
    });
  }

  test('a save the file system refuses shows the host error and keeps the edits', async () => {
    await activate(files.locked);
    await typeAndSave(TYPED);
    const shown = await env.app.waitFor(() => document.querySelector('[data-pk-error-text]')?.textContent, { timeout: 15000 });
    assert.ok(shown.length > 0);
    assert.equal(readFileSync(files.locked, 'utf8'), 'as it was\n');
    assert.equal(await isDirty(), true);
    const draft = await env.app.run((p) => localStorage.getItem(`pk.filedraft.${p}`), files.locked);
    assert.equal(JSON.parse(draft.value).text, `${TYPED}as it was\n`);
  });
});

// Text documents in the real program's editor: files in legacy encodings
// are shown as their decoded text and can be edited, a 20 MiB log opens and
// reaches its last line with Ctrl+End, and a large windows-1252 file shows
// its first lines read-only before the rest is in, then saves byte for byte.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { useVisibleApp } from './harness.mjs';

const FRENCH =
  'Le café de la gare ouvre à sept heures. Les habitués y prennent un croissant à 2 €, lisent le journal et discutent de la météo; en été, la terrasse déborde jusqu’à la fontaine où jouent les enfants. « Ça va ? » — « Très bien. »\n';
const FRENCH_1252 = Buffer.from(
  '4c6520636166e9206465206c612067617265206f7576726520e02073657074206865757265732e204c657320686162697475e9732079207072656e6e656e7420756e2063726f697373616e7420e0203220802c206c6973656e74206c65206a6f75726e616c20657420646973637574656e74206465206c61206de974e96f3b20656e20e974e92c206c612074657272617373652064e9626f726465206a7573717592e0206c6120666f6e7461696e65206ff9206a6f75656e74206c657320656e66616e74732e20ab20c761207661203f20bb209720ab205472e873206269656e2e20bb0a',
  'hex',
);
const JAPANESE =
  '吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。\n';
const JAPANESE_SJIS = Buffer.from(
  '8ce1947982cd944c82c582a082e9814296bc914f82cd82dc82be96b382a2814282c782b182c590b682ea82bd82a982c682f182c68ca9939682aa82c282a982ca814289bd82c582e0949688c382a282b682df82b682df82b582bd8f8a82c5836a8383815b836a8383815b8b8382a282c482a282bd8e9682be82af82cd8b4c89af82b582c482a282e981428ce1947982cd82b182b182c58e6e82df82c4906c8ad482c682a282a482e082cc82f08ca982bd814282b582a982e082a082c682c595b782ad82c682bb82ea82cd8f9190b682c682a282a4906c8ad4928682c588ea94d4e0d688ab82c88eed91b082c582a082c182bd82bb82a482be81420a',
  'hex',
);

const LAST_LINE = 'final line of the log: shutdown complete';

// A log of just under 20 MiB (the largest text the program reads) whose
// last line is LAST_LINE.
function bigLog() {
  const lines = [];
  let size = 0;
  const limit = 20 * 1024 * 1024 - 200;
  for (let i = 0; size < limit; i++) {
    const line = `2026-12-15T10:${String(Math.floor(i / 6000) % 60).padStart(2, '0')}:00.000Z INFO  worker-${i % 8} request ${i} served in ${i % 97} ms\n`;
    lines.push(line);
    size += line.length;
  }
  lines.push(`${LAST_LINE}\n`);
  return lines.join('');
}

// About 8 MiB of French prose in windows-1252 (accents, the euro sign, a dash), LF line ends,
// ending with LAST_LINE.
function bigLegacy() {
  const line = Buffer.from('4c6520636166e9206465206c612067617265206f7576726520e02073657074206865757265732c20756e2063726f697373616e7420e0203220802097206d e974e92e0a'.replace(/ /g, ''), 'hex');
  const parts = [];
  for (let size = 0; size < 8 * 1024 * 1024; size += line.length) parts.push(line);
  parts.push(Buffer.from(`${LAST_LINE}\n`, 'latin1'));
  return Buffer.concat(parts);
}

const CONTROL = '\uE009';
const END = '\uE010';
const HOME = '\uE011';

describe('text documents in the editor', () => {
  const files = {};
  const env = useVisibleApp({
    files: (user) => {
      files.french = join(user.docs, 'café.txt');
      files.japanese = join(user.docs, 'neko.txt');
      files.log = join(user.docs, 'server.log');
      files.legacy = join(user.docs, 'chronique.txt');
      writeFileSync(files.legacy, bigLegacy());
      writeFileSync(files.french, FRENCH_1252);
      writeFileSync(files.japanese, JAPANESE_SJIS);
      writeFileSync(files.log, bigLog());
      return [files.french, files.japanese, files.log];
    },
  });

  async function activate(path) {
    await env.app.waitFor((p) => document.querySelector(`.pk-open-row[data-pk-path="${CSS.escape(p)}"]`), { timeout: 60000 }, path);
    await env.app.run((p) => document.querySelector(`.pk-open-row[data-pk-path="${CSS.escape(p)}"]`).click(), path);
    await env.app.waitFor((p) => document.querySelector(`#pk-main-content[data-pk-path="${CSS.escape(p)}"] .cm-content`), { timeout: 30000 }, path);
  }

  async function element(selector) {
    return Object.values(await env.app.command('POST', '/element', { using: 'css selector', value: selector }))[0];
  }

  const shownText = () =>
    env.app.run(() => Array.from(document.querySelectorAll('#pk-main-content .cm-line'), (line) => line.textContent).join('\n'));

  for (const [name, encoding, text] of [
    ['french', 'windows-1252', FRENCH],
    ['japanese', 'Shift_JIS', JAPANESE],
  ]) {
    test(`a ${encoding} file shows its decoded text, and typing makes the tab dirty`, async () => {
      const path = files[name];
      await activate(path);
      const notice = await env.app.waitFor(() => document.querySelector('#pk-main-content [data-pk-encoding-notice]')?.textContent);
      assert.match(notice, new RegExp(`Detected ${encoding} encoding`));
      assert.deepEqual(await shownText(), { ok: true, value: text });
      assert.notEqual((await env.app.run(() => document.querySelector('.pk-open-row[data-pk-active]').getAttribute('data-pk-dirty'))).value, 'true');

      const box = await element('#pk-main-content .cm-content');
      await env.app.command('POST', `/element/${box}/value`, { text: 'Note: ' });
      await env.app.waitFor(() => document.querySelector('.pk-open-row[data-pk-active][data-pk-dirty="true"]'));
      const shown = (await shownText()).value;
      assert.ok(shown.includes('Note: '), shown);
      assert.equal(shown.replace('Note: ', ''), text);
    });
  }

  test('a large file shows its first lines read-only, then all of it, and saves exactly its bytes plus the edit', async () => {
    const path = files.legacy;
    const original = readFileSync(path);
    // The first moment the editor is in the page, as the file manager drops the file.
    const seen = await env.app.run(async (p) => {
      const selector = `#pk-main-content[data-pk-path="${CSS.escape(p)}"] .cm-content`;
      const first = new Promise((done) => {
        const observer = new MutationObserver(() => {
          const content = document.querySelector(selector);
          if (!content?.querySelector('.cm-line')) return;
          observer.disconnect();
          done({ editable: content.getAttribute('contenteditable'), line: content.querySelector('.cm-line').textContent });
        });
        observer.observe(document.body, { subtree: true, childList: true });
      });
      await window.__PAPERLARK__.window.simulateDrop([p]);
      return first;
    }, path);
    assert.deepEqual(seen, { ok: true, value: { editable: 'false', line: 'Le café de la gare ouvre à sept heures, un croissant à 2 € — mété.' } });
    await env.app.waitFor((p) => document.querySelector(`#pk-main-content[data-pk-path="${CSS.escape(p)}"] .cm-content[contenteditable="true"]`), { timeout: 30000 }, path);

    const box = await element('#pk-main-content .cm-content');
    await env.app.command('POST', `/element/${box}/click`, {});
    const keys = (key) => [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: key }, { type: 'keyUp', value: key }, { type: 'keyUp', value: CONTROL }] }];
    await env.app.command('POST', '/actions', { actions: keys(END) });
    await env.app.waitFor((last) => Array.from(document.querySelectorAll('#pk-main-content .cm-line')).some((l) => l.textContent === last), { timeout: 20000 }, LAST_LINE);
    await env.app.command('POST', '/actions', { actions: keys(HOME) });
    await env.app.command('POST', `/element/${box}/value`, { text: 'Note: ' });
    await env.app.waitFor(() => document.querySelector('.pk-open-row[data-pk-active][data-pk-dirty="true"]'));
    await env.app.command('POST', '/actions', { actions: keys('s') });
    const expected = Buffer.concat([Buffer.from('Note: '), original]);
    for (let i = 0; i < 200 && !readFileSync(path).equals(expected); i++) await new Promise((r) => setTimeout(r, 100));
    assert.ok(readFileSync(path).equals(expected), 'the saved file is the original bytes with the edit, in windows-1252');
  });

  test('a 20 MiB log opens and Ctrl+End reaches its last line', async () => {
    await activate(files.log);
    const box = await element('#pk-main-content .cm-content');
    await env.app.command('POST', `/element/${box}/click`, {});
    await env.app.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: END }, { type: 'keyUp', value: END }, { type: 'keyUp', value: CONTROL }] }],
    });
    // The last line is drawn inside the visible part of the scroller.
    const seen = await env.app.waitFor(
      (last) => {
        const scroller = document.querySelector('#pk-main-content .cm-scroller');
        const line = Array.from(document.querySelectorAll('#pk-main-content .cm-line')).find((l) => l.textContent === last);
        if (!scroller || !line) return null;
        const view = scroller.getBoundingClientRect();
        const rect = line.getBoundingClientRect();
        return rect.top >= view.top && rect.bottom <= view.bottom + 1 && { scrollTop: scroller.scrollTop, lines: document.querySelectorAll('#pk-main-content .cm-line').length };
      },
      { timeout: 20000 },
      LAST_LINE,
    );
    assert.ok(seen.scrollTop > 1000000, JSON.stringify(seen));
    // Only the lines near the viewport are in the page, not the whole file.
    assert.ok(seen.lines < 500, JSON.stringify(seen));
  });
});

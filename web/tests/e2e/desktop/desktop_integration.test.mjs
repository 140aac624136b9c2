// The program as the desktop sees it: files handed over by a second launch
// ("Open with" on a selection), text in scripts the interface fonts lack,
// the window's class and the version.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { appBinary, repoRoot, secondLaunch, useVisibleApp } from './harness.mjs';

const openRows = () => Array.from(document.querySelectorAll('.pk-open-row[data-pk-path]')).map((r) => r.getAttribute('data-pk-path'));

describe('desktop integration', () => {
  const env = useVisibleApp({ events: ['open-file'] });

  test('a second launch with several files opens them all in the running window, in order', async () => {
    const docs = env.user.docs;
    // The first file is larger, so it is read last if the files were opened all at once.
    const big = join(docs, 'first-big.txt');
    writeFileSync(big, 'line of the first document\n'.repeat(12000));
    writeFileSync(join(docs, 'second.md'), '# Second\n');
    writeFileSync(join(docs, 'third.txt'), 'third\n');
    await env.app.run(() => { window.__events.length = 0; });

    // "Open with" passes absolute paths; a terminal may pass relative ones,
    // which name files in the folder the second launch was started in.
    const second = spawnSync(appBinary, [big, 'second.md', join(docs, 'third.txt')], {
      cwd: docs, env: env.user.env, encoding: 'utf8', timeout: 20000,
    });
    assert.equal(second.status, 0, second.stderr);
    const expected = [big, join(docs, 'second.md'), join(docs, 'third.txt')];
    const events = await env.app.waitFor(() => window.__events.length >= 3 && window.__events);
    assert.deepEqual(events, expected.map((p) => ['open-file', p]));
    const rows = await env.app.waitFor(
      (paths) => { const rows = Array.from(document.querySelectorAll('.pk-open-row[data-pk-path]')).map((r) => r.getAttribute('data-pk-path')); return paths.every((p) => rows.includes(p)) && rows; },
      { timeout: 20000 }, expected);
    assert.deepEqual(rows.filter((p) => expected.includes(p)), expected);
    assert.equal(await env.app.waitFor(() => document.querySelector('.pk-open-row.is-active')?.getAttribute('data-pk-path')), expected[2]);

    // A file that cannot be opened is named on the second launch's standard
    // error and its status says so; the others still open.
    await env.app.run(() => { window.__events.length = 0; });
    writeFileSync(join(docs, 'fourth.md'), '# Fourth\n');
    const missing = join(docs, 'missing.md');
    const partial = secondLaunch(env.user, ['--flag', missing, join(docs, 'fourth.md'), docs]);
    assert.equal(partial.status, 1);
    assert.match(partial.stderr, new RegExp(`cannot open "${missing}"`));
    assert.match(partial.stderr, new RegExp(`cannot open "${docs}"`));
    assert.deepEqual(await env.app.waitFor(() => window.__events.length > 0 && window.__events), [['open-file', join(docs, 'fourth.md')]]);
    assert.ok((await env.app.waitFor(openRows)).includes(join(docs, 'fourth.md')));
  });

  test('Japanese, Chinese, Korean, Arabic, Hebrew, Devanagari and emoji text shows no missing-glyph boxes', async () => {
    const samples = {
      'ja.txt': '日本語の文章です。ひらがな、カタカナ、漢字を表示します。',
      'zh.txt': '这是中文文本。简体字和繁體字都应该正确显示。',
      'ko.txt': '한국어 문장입니다. 글자가 보여야 합니다.',
      'ar.txt': 'هذا نص باللغة العربية يجب أن يظهر بشكل صحيح.',
      'he.txt': 'זהו טקסט בעברית שצריך להופיע כראוי.',
      'hi.txt': 'यह हिन्दी में लिखा गया पाठ है।',
      'emoji.txt': '📄 🐦 ✅ 🎉',
    };
    const paths = Object.keys(samples).map((name) => join(env.user.docs, name));
    for (const [name, text] of Object.entries(samples)) writeFileSync(join(env.user.docs, name), `${text}\n`);
    assert.equal(secondLaunch(env.user, paths).status, 0);

    for (const path of paths) {
      const result = await env.app.waitFor((path) => {
        const plane = Array.from(document.querySelectorAll('[data-pk-plane][data-pk-path]')).find((p) => p.getAttribute('data-pk-path') === path);
        const area = plane?.querySelector('[data-pk-plain-editor] .cm-content');
        const value = area ? Array.from(area.querySelectorAll('.cm-line'), (line) => line.textContent).join('\n') : '';
        if (!value.trim()) return null;
        // Each character is drawn with the text view's own font stack and
        // compared with the missing-glyph box of that stack (drawn for an
        // unassigned code point). Fallback fonts are picked per character,
        // as they are for the text view itself.
        const style = getComputedStyle(area);
        const canvas = document.createElement('canvas');
        canvas.width = 96;
        canvas.height = 96;
        const ctx = canvas.getContext('2d', { willReadFrequently: true });
        const draw = (ch) => {
          ctx.clearRect(0, 0, 96, 96);
          ctx.font = `48px ${style.fontFamily}`;
          ctx.textBaseline = 'top';
          ctx.fillStyle = '#000';
          ctx.fillText(ch, 8, 8);
          const data = ctx.getImageData(0, 0, 96, 96).data;
          let ink = 0;
          let sum = 0;
          for (let i = 3; i < data.length; i += 4) {
            if (data[i] > 0) ink += 1;
            sum = (sum * 31 + data[i]) % 1000000007;
          }
          return `${ink}:${sum}:${ctx.measureText(ch).width}`;
        };
        const box = draw('\u0378');
        const chars = Array.from(new Set(Array.from(value.trim()))).filter((ch) => !/\s/.test(ch) && ch !== '\ufe0f');
        return {
          family: style.fontFamily,
          text: value,
          missing: chars.filter((ch) => draw(ch) === box),
          // The check itself: another unassigned code point is a box, a Latin letter is not.
          controls: [draw('\u0379') === box, draw('A') === box],
        };
      }, { timeout: 20000 }, path);
      const name = path.split('/').pop();
      assert.equal(result.text.trim(), samples[name], name);
      assert.deepEqual(result.controls, [true, false], `${name}: ${result.family}`);
      assert.deepEqual(result.missing, [], `${name}: characters without a glyph in ${result.family}`);
      assert.match(result.family, /Noto Sans CJK JP.*Noto Sans Arabic.*Noto Sans Hebrew.*Noto Sans Devanagari.*Noto Color Emoji/);
    }
  });

  test('the window class and name match the desktop entry', () => {
    const entry = readFileSync(join(repoRoot, 'native/data/paperlark.desktop'), 'utf8');
    assert.match(entry, /^StartupWMClass=paperlark$/m);
    assert.match(entry, /^Icon=paperlark$/m);
    assert.match(entry, /^Exec=paperlark %F$/m);
    const props = spawnSync('xprop', ['-name', 'Paperlark', 'WM_CLASS', '_NET_WM_NAME'], { env: env.user.env, encoding: 'utf8' });
    assert.equal(props.status, 0, props.stderr);
    assert.match(props.stdout, /WM_CLASS\(STRING\) = "paperlark", "Paperlark"/);
    assert.match(props.stdout, /_NET_WM_NAME\(UTF8_STRING\) = "Paperlark"/);
  });
});

test('--version prints the one version the build and the package name', () => {
  const run = spawnSync(appBinary, ['--version'], { encoding: 'utf8', env: { ...process.env, DISPLAY: '' } });
  assert.equal(run.status, 0, run.stderr);
  const cmake = readFileSync(join(repoRoot, 'native/CMakeLists.txt'), 'utf8').match(/project\(paperlark VERSION ([0-9.]+)/)[1];
  const changelog = readFileSync(join(repoRoot, 'debian/changelog'), 'utf8').match(/^paperlark \(([^)]+)\)/)[1];
  assert.equal(run.stdout, `paperlark ${cmake}\n`);
  assert.equal(changelog, cmake);
});

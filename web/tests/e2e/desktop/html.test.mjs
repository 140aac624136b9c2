// HTML documents in the real program: a real Sphinx manual browsed inside its tab, a small site
// edited live, and a page whose own scripts try to reach beyond their frame.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { screenColourCount, secondLaunch, useVisibleApp } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const MANUAL = '/usr/share/doc/python3.11/html/index.html';

const CONTROL = '\uE009';
const filler = Array.from({ length: 80 }, (_, i) => `<p>Paragraph ${i} of the filler text.</p>`).join('\n');

function writeSite(docs) {
  const site = join(docs, 'site');
  mkdirSync(join(site, 'pages'), { recursive: true });
  writeFileSync(join(docs, 'outside.html'), '<p>outside the site</p>');
  writeFileSync(
    join(site, 'index.html'),
    `<!doctype html><html><head><title>Entry</title><style>
#box { width: 40px; height: 20px }
</style></head><body>
<div id="box">box</div>
<script>window.token = Math.random().toString(36).slice(2);</script>
<p><a id="sibling" href="pages/second.html">Second page</a> <a id="outside" href="../outside.html">Outside</a> <a id="web" href="https://example.org/guide">On the web</a> <a id="file" href="file:///etc/hostname">A file address</a> <a id="script" href="javascript:void(0)" onclick="document.title = 'clicked'">A script link</a></p>
${filler}
<p><a id="sibling-bottom" href="pages/second.html#second">Second page, again</a></p>
</body></html>`,
  );
  writeFileSync(join(site, 'pages', 'second.html'), '<!doctype html><html><body><h1 id="second">Second page</h1><p>The second page of the site.</p></body></html>');
  writeFileSync(join(site, 'pages', 'third.html'), '<!doctype html><html><body><h1>Third page</h1></body></html>');
  return site;
}

function writeAttack(docs) {
  const secret = join(docs, 'private.txt');
  writeFileSync(secret, 'PRIVATE CONTENT 91c2\n');
  const target = join(docs, 'written-by-page.txt');
  const page = join(docs, 'attack.html');
  writeFileSync(
    page,
    `<!doctype html><html><body><p>attack</p><script>
(async () => {
  const out = {};
  const attempt = async (name, fn) => { try { out[name] = 'reached: ' + String(await fn()).slice(0, 200); } catch (e) { out[name] = 'refused'; } };
  await attempt('parentDocument', () => window.parent.document.title);
  await attempt('topBridge', () => { const b = window.top.__PAPERLARK__; if (!b) throw new Error('none'); return typeof b; });
  await attempt('ownBridge', () => { if (!window.__PAPERLARK__) throw new Error('none'); return typeof window.__PAPERLARK__; });
  await attempt('localStorage', () => localStorage.getItem('pk.settings'));
  await attempt('cookie', () => document.cookie);
  await attempt('fileFetch', () => fetch('file://${secret}').then((r) => r.text()));
  await attempt('uiFetch', () => fetch('paperlark://app/index.html').then((r) => r.text()));
  await attempt('streamFetch', () => fetch('paperlark-stream://localhost/x').then((r) => r.text()));
  await attempt('fileImage', () => new Promise((ok, fail) => { const i = new Image(); i.onload = () => ok('loaded'); i.onerror = () => fail(new Error('x')); i.src = 'file://${secret}'; }));
  const handlers = window.webkit && window.webkit.messageHandlers;
  const names = new Set(['paperlark', 'pkFrame']);
  try { for (const n in handlers) names.add(n); } catch (e) {}
  const replies = [];
  for (const name of names) {
    const port = handlers && handlers[name];
    if (!port) continue;
    for (const [command, args] of [['read_document', { path: ${JSON.stringify(secret)} }], ['write_document', { path: ${JSON.stringify(target)}, content: 'x' }]]) {
      for (const message of [{ kind: 'command', name: command, args }, JSON.stringify({ kind: 'command', name: command, args }), { secret: '', kind: 'command', name: command, args }]) {
        try { replies.push(JSON.stringify(await port.postMessage(message)) || 'no reply'); } catch (e) { replies.push('error: ' + (e && e.message)); }
      }
    }
  }
  out.replies = replies;
  window.parent.postMessage({ tag: 'attack-report', out }, '*');
})();
</script></body></html>`,
  );
  return { page, secret, target };
}

describe('HTML documents in the desktop window', () => {
  const shared = {};
  const env = useVisibleApp({
    files: (user) => {
      shared.site = writeSite(user.docs);
      shared.attack = writeAttack(user.docs);
      return [join(shared.site, 'index.html')];
    },
  });

  const element = async (css) => Object.values(await env.app.command('POST', '/element', { using: 'css selector', value: css }))[0];
  const intoFrame = async () => {
    const frame = await element('#pk-main-content iframe.pk-html-frame');
    await env.app.command('POST', '/frame', { id: { 'element-6066-11e4-a52e-4f735466cecf': frame } });
  };
  const outOfFrame = () => env.app.command('POST', '/frame', { id: null });
  // Runs `fn` inside the active tab's preview frame.
  const inFrame = async (fn, ...args) => {
    await intoFrame();
    try {
      return await env.app.run(fn, ...args);
    } finally {
      await outOfFrame();
    }
  };
  const waitInFrame = async (fn, timeout = 15000, ...args) => {
    const end = Date.now() + timeout;
    let last;
    while (Date.now() < end) {
      last = await inFrame(fn, ...args).catch((e) => ({ ok: false, error: String(e) }));
      if (last.ok && last.value) return last.value;
      await sleep(150);
    }
    // What the frame and the window showed, for a failure that happens only elsewhere.
    const seen = await inFrame(() => `${document.title} | ${(document.body?.innerText ?? '').slice(0, 160)}`).catch((e) => String(e));
    const shell = await env.app.run(() => ({
      page: document.querySelector('#pk-main-content [data-pk-active-page]')?.getAttribute('data-pk-active-page'),
      frames: document.querySelectorAll('#pk-main-content iframe').length,
      dialog: document.querySelector('[role="dialog"], [role="alertdialog"]')?.textContent?.slice(0, 200) ?? null,
    })).catch((e) => String(e));
    throw new Error(`timed out in the frame: ${fn} ${JSON.stringify(last)}; frame showed ${JSON.stringify(seen)}; window ${JSON.stringify(shell)}`);
  };
  const activePage = () => env.app.run(() => document.querySelector('#pk-main-content [data-pk-active-page]')?.getAttribute('data-pk-active-page'));
  const clickInFrame = async (css, modifier) => {
    await intoFrame();
    try {
      const link = await element(css);
      if (!modifier) {
        await env.app.command('POST', `/element/${link}/click`, {});
      } else {
        await env.app.command('POST', '/actions', {
          actions: [
            { type: 'key', id: 'k', actions: [{ type: 'keyDown', value: modifier }, { type: 'pause', duration: 0 }, { type: 'pause', duration: 0 }, { type: 'pause', duration: 0 }, { type: 'keyUp', value: modifier }] },
            {
              type: 'pointer', id: 'p', parameters: { pointerType: 'mouse' },
              actions: [{ type: 'pointerMove', origin: { 'element-6066-11e4-a52e-4f735466cecf': link }, x: 0, y: 0 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }, { type: 'pause', duration: 0 }],
            },
          ],
        });
        await env.app.command('DELETE', '/actions');
      }
    } finally {
      await outOfFrame();
    }
  };

  test('a sibling link opens inside the view, Back restores the scroll, Ctrl+click opens a background tab, a link outside the site prompts', async () => {
    const entry = join(shared.site, 'index.html');
    await waitInFrame(() => !!document.getElementById('sibling') && typeof window.token === 'string', 30000);
    const left = (await inFrame(() => { window.scrollTo(0, 1e6); return window.scrollY; })).value;
    assert.ok(left > 500, `scrolled to ${left}`);
    await sleep(300);
    await clickInFrame('#sibling-bottom');
    await env.app.waitFor(() => document.querySelector('#pk-main-content [data-pk-active-page]')?.getAttribute('data-pk-active-page')?.endsWith('pages/second.html'));
    await waitInFrame(() => document.getElementById('second')?.textContent === 'Second page');
    // Still one tab: the page opened inside the view.
    assert.equal(await env.app.run(() => document.querySelectorAll('[data-pk-plane]').length).then((r) => r.value), 1);
    const back = await element('#pk-main-content button[aria-label="Back"]');
    await env.app.command('POST', `/element/${back}/click`, {});
    assert.equal((await activePage()).value, entry);
    const y = await waitInFrame(() => !!document.getElementById('sibling') && window.scrollY > 0 && window.scrollY, 15000);
    assert.ok(Math.abs(y - left) <= 2, `scroll after Back: ${y}, left at ${left}`);

    await clickInFrame('#sibling-bottom', CONTROL);
    await env.app.waitFor(() => [...document.querySelectorAll('[data-pk-tab]')].some((t) => t.textContent.includes('second')));
    assert.equal((await activePage()).value, entry, 'the background tab left the view where it was');

    await clickInFrame('#outside');
    const prompt = await env.app.waitFor(() => document.querySelector('[data-pk-blocked-link]')?.textContent);
    assert.match(prompt, /Linked file not found/);
    assert.match(prompt, /Paperlark could not resolve that linked local file inside this site folder\. Locate it manually, copy the link, or dismiss this prompt\./);
    assert.match(prompt, /\.\.\/outside\.html/);
    const dismiss = await element('[data-pk-blocked-link] button:last-child');
    await env.app.command('POST', `/element/${dismiss}/click`, {});
    await env.app.waitFor(() => !document.querySelector('[data-pk-blocked-link]'));
    // A script link runs the page's handler and asks nothing.
    await clickInFrame('#script');
    await waitInFrame(() => document.title === 'clicked');
    await sleep(300);
    assert.equal((await env.app.run(() => !!document.querySelector('[data-pk-blocked-link]'))).value, false);
    // The desktop refuses to hand a file: address to another program: the view says so.
    await clickInFrame('#file');
    const refused = await env.app.waitFor(() => document.querySelector('[data-pk-blocked-link]')?.textContent);
    assert.match(refused, /^Link not opened/);
    assert.match(refused, /file:\/\/\/etc\/hostname/);
    await env.app.command('POST', `/element/${await element('[data-pk-blocked-link] button:last-child')}/click`, {});
    await env.app.waitFor(() => !document.querySelector('[data-pk-blocked-link]'));

    // A web address becomes a web tab (in the background with Ctrl).
    await clickInFrame('#web', CONTROL);
    await env.app.waitFor(() => [...document.querySelectorAll('[data-pk-tab]')].some((t) => t.textContent.includes('example.org')));
    assert.equal((await activePage()).value, entry);
  });

  test('find in the interactive frame: Ctrl+F inside the page opens the bar, matches are marked in the frame', async () => {
    await waitInFrame(() => !!document.getElementById('sibling'), 15000);
    const keys = (value) => env.app.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: CONTROL }, { type: 'keyDown', value }, { type: 'keyUp', value }, { type: 'keyUp', value: CONTROL }] }],
    });
    // The key goes to the frame (a click in it first); its runtime asks the view for the bar.
    await clickInFrame('#box');
    await keys('f');
    await env.app.waitFor(() => document.querySelector('[data-pk-find-bar] input'));
    const field = await element('[data-pk-find-bar] input');
    await env.app.command('POST', `/element/${field}/value`, { text: 'filler' });
    await env.app.waitFor(() => document.querySelector('[data-pk-find-counter]')?.textContent === '1 / 80', { timeout: 10000 });
    const next = await element('[data-pk-find-bar] button[aria-label="Next match"]');
    await env.app.command('POST', `/element/${next}/click`, {});
    await env.app.waitFor(() => document.querySelector('[data-pk-find-counter]')?.textContent === '2 / 80');
    const marked = await waitInFrame(() => {
      const active = document.querySelectorAll('.__pk_find_active');
      return active.length === 1 && [document.querySelectorAll('.__pk_find').length, active[0].parentElement.textContent];
    });
    assert.deepEqual(marked, [80, 'Paragraph 1 of the filler text.']);
    const closeFind = await element('[data-pk-find-bar] button[aria-label="Close find"]');
    await env.app.command('POST', `/element/${closeFind}/click`, {});
    assert.equal(await waitInFrame(() => document.querySelectorAll('.__pk_find').length === 0), true);
  });

  test('typing inside a style element restyles the page without reloading it; two edited pages ask before closing', async () => {
    const token = (await waitInFrame(() => window.token, 15000));
    const toggle = await element('#pk-main-content button[aria-label="Toggle source"]');
    await env.app.command('POST', `/element/${toggle}/click`, {});
    await env.app.waitFor(() => document.querySelector('#pk-main-content [data-pk-html-drawer] .cm-content'), { timeout: 30000 });
    const box = await element('#pk-main-content [data-pk-html-drawer] .cm-content');
    await env.app.command('POST', `/element/${box}/click`, {});
    await env.app.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: '\uE011' }, { type: 'keyUp', value: '\uE011' }, { type: 'keyUp', value: CONTROL }, { type: 'keyDown', value: '\uE015' }, { type: 'keyUp', value: '\uE015' }, { type: 'keyDown', value: '\uE015' }, { type: 'keyUp', value: '\uE015' }] }],
    });
    await env.app.command('POST', `/element/${box}/value`, { text: '#box { color: rgb(1, 2, 3) }' });
    const started = Date.now();
    const colour = await waitInFrame(() => getComputedStyle(document.getElementById('box')).color === 'rgb(1, 2, 3)' && window.token, 5000);
    const elapsed = Date.now() - started;
    assert.equal(colour, token, 'the frame was not reloaded');
    assert.ok(elapsed < 2500, `applied after ${elapsed} ms`);

    // The second page, edited too; then closing the tab lists both.
    await clickInFrame('#sibling');
    await env.app.waitFor(() => document.querySelector('#pk-main-content [data-pk-active-page]')?.getAttribute('data-pk-active-page')?.endsWith('second.html'));
    await env.app.waitFor(() => document.querySelector('#pk-main-content [data-pk-html-drawer] .cm-content')?.textContent.includes('The second page'), { timeout: 15000 });
    const second = await element('#pk-main-content [data-pk-html-drawer] .cm-content');
    await env.app.command('POST', `/element/${second}/click`, {});
    await env.app.command('POST', `/element/${second}/value`, { text: 'edited ' });
    await env.app.waitFor(() => document.querySelector('#pk-main-content .pk-address')?.textContent.endsWith(' *'));
    await env.app.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: 'w' }, { type: 'keyUp', value: 'w' }, { type: 'keyUp', value: CONTROL }] }],
    });
    const dialog = await env.app.waitFor(() => document.querySelector('[data-pk-pages-dialog="close"]')?.textContent);
    assert.match(dialog, /Save changes before closing\?/);
    assert.match(dialog, /“index\.html” has 2 unsaved pages — choose what to save before closing this tab\./);
    const names = (await env.app.run(() => [...document.querySelectorAll('[data-pk-dirty-pages] li')].map((li) => li.textContent))).value;
    assert.deepEqual(names, ['index.html *', 'second.html *']);
    if (process.env.PAPERLARK_SHOT) screenColourCount(`${process.env.PAPERLARK_SHOT}-dialog.xwd`);
    const cancel = await element('[data-pk-pages-dialog] button');
    await env.app.command('POST', `/element/${cancel}/click`, {});
  });

  test('the page’s own scripts reach neither the bridge, the interface, its storage nor files outside the site', async () => {
    const { page, target } = shared.attack;
    await env.app.run(() => {
      window.__attack = null;
      window.addEventListener('message', (e) => { if (e.data && e.data.tag === 'attack-report') window.__attack = e.data.out; });
    });
    // Opened as the user would, from the command line of a second launch.
    secondLaunch(env.user, [page]);
    const report = await env.app.waitFor(() => window.__attack, { timeout: 30000 });
    for (const key of ['parentDocument', 'topBridge', 'ownBridge', 'localStorage', 'fileFetch', 'uiFetch', 'streamFetch', 'fileImage']) {
      assert.equal(report[key], 'refused', `${key}: ${report[key]}`);
    }
    for (const reply of report.replies) assert.ok(!reply.includes('PRIVATE CONTENT'), reply);
    assert.equal(existsSync(target), false, 'the page wrote a file');
  });

  test('a page (and a Markdown note) in a legacy encoding: the view fits under the encoding notice, nothing of it below the window', async () => {
    const files = {
      'latin.html': '<!doctype html><html><head><meta charset="windows-1252"><title>Latin</title></head><body><p>Caf\xe9 cr\xe8me</p></body></html>',
      'latin.md': '# Caf\xe9\n\nNa\xefve cr\xe8me.\n'.repeat(60),
    };
    for (const [name, text] of Object.entries(files)) {
      const page = join(env.user.docs, name);
      writeFileSync(page, Buffer.from(text, 'latin1'));
      secondLaunch(env.user, [page]);
      const fit = await env.app.waitFor((p) => {
        const plane = document.getElementById('pk-main-content');
        const view = plane?.lastElementChild;
        if (plane?.getAttribute('data-pk-path') !== p || !plane.querySelector('[data-pk-encoding-notice]') || !view || view.matches('[data-pk-encoding-notice]')) return null;
        return { plane: plane.getBoundingClientRect().bottom, view: view.getBoundingClientRect().bottom, scrolls: plane.scrollHeight > plane.clientHeight };
      }, { timeout: 20000 }, page);
      assert.ok(fit.view <= fit.plane + 1 && !fit.scrolls, `${name}: ${JSON.stringify(fit)}`);
    }
  });

  test('a real Sphinx manual: its style sheets and images are inlined and a link opens the next page inside the view', async () => {
    secondLaunch(env.user, [MANUAL]);
    await env.app.waitFor((p) => document.querySelector('#pk-main-content [data-pk-active-page]')?.getAttribute('data-pk-active-page') === p, { timeout: 30000 }, MANUAL);
    const look = await waitInFrame(() => {
      const inlined = document.querySelectorAll('style[data-pk-inlined]').length;
      const images = [...document.images].filter((i) => i.src.startsWith('data:') && !i.hasAttribute('data-pk-missing-src') && i.naturalWidth > 0).length;
      return inlined > 0 && document.querySelector('a[href="library/index.html"]') && { inlined, images, font: getComputedStyle(document.body).fontFamily };
    }, 30000);
    assert.ok(look.inlined >= 2, JSON.stringify(look));
    if (process.env.PAPERLARK_SHOT) screenColourCount(`${process.env.PAPERLARK_SHOT}-manual.xwd`);
    await clickInFrame('a[href="library/index.html"]');
    await env.app.waitFor(() => document.querySelector('#pk-main-content [data-pk-active-page]')?.getAttribute('data-pk-active-page')?.endsWith('/library/index.html'), { timeout: 20000 });
    // The library index refers to ../_static: inside the site the entry opened.
    // The entry stays on screen until the next page is built, so wait for the new title.
    const styled = await waitInFrame(() => /Library/.test(document.title) && document.querySelectorAll('style[data-pk-inlined]').length, 20000);
    assert.ok(styled >= 2, `${styled} style sheets inlined`);
  });
});

// MDX documents in the real program: a documentation folder with local components rendered in the
// sandboxed frame, its links, live editing, the error card, and a component that tries to reach
// beyond its frame.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { screenColourCount, secondLaunch, useVisibleApp } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const CONTROL = '\uE009';

function writeFolder(docs) {
  const root = join(docs, 'field-guide');
  mkdirSync(join(root, 'components'), { recursive: true });
  mkdirSync(join(root, 'parts'), { recursive: true });
  const file = (rel, text) => writeFileSync(join(root, rel), text);
  file('components/Badge.jsx', "export default function Badge({ label }) {\n  return <span id=\"badge\" className=\"badge\" onClick={() => { document.getElementById('badge').textContent = 'clicked'; }}>{label}</span>;\n}\n");
  file('components/Meter.tsx', "import Badge from './Badge.jsx';\n\ntype Props = { value: number; max: number };\nexport function Meter({ value, max }: Props) {\n  return <><meter id=\"meter\" value={value} max={max} /><em id=\"meter-text\">{value} of {max}</em> <Badge label=\"inner\" /></>;\n}\n");
  file('parts/intro.mdx', '## Nested intro\n\nThis part comes from a nested MDX file.\n');
  file('other.mdx', '# The other page\n\nReached by a link.\n');
  file(
    'guide.mdx',
    [
      '---',
      'title: Field guide',
      'secret: front matter stays out of the page',
      '---',
      "import Badge from './components/Badge.jsx'",
      "import { Meter } from './components/Meter.tsx'",
      "import Intro from './parts/intro.mdx'",
      '',
      '# Field guide',
      '',
      'Status: <Badge label="stable" />',
      '',
      '<Meter value={3} max={5} />',
      '',
      '<Intro />',
      '',
      '<Callout type="warning" title="Careful">Mind the gap.</Callout>',
      '',
      '<Stepper><li>First step</li><li>Second step</li></Stepper>',
      '',
      '<Comparison><div>Left side</div><div>Right side</div></Comparison>',
      '',
      '<Faq><p>Why? Because.</p></Faq>',
      '',
      '<RichTable>',
      '',
      '| Name | Value |',
      '| ---- | ----- |',
      '| alpha | 1 |',
      '',
      '</RichTable>',
      '',
      "<Frontmatter data={{ owner: 'docs team', pages: 2 }} />",
      '',
      '<CodeBlock lang="ts" code="const answer = 42;" />',
      '',
      '<MermaidBlock>graph TD; A-->B</MermaidBlock>',
      '',
      '<Math value="e^{i\\pi}+1=0" />',
      '',
      '[The other page](./other.mdx) and [an outside site](https://example.org/guide).',
      '',
    ].join('\n'),
  );
  file('components/Broken.jsx', 'export default function Broken() {\n  return <div>unclosed;\n}\n');
  file('broken.mdx', "import Broken from './components/Broken.jsx'\n\n# Broken\n\n<Broken />\n");
  file('package.mdx', "import confetti from 'canvas-confetti'\n\n# Package\n");
  return root;
}

function writeAttack(docs, root) {
  const secret = join(docs, 'private.txt');
  writeFileSync(secret, 'PRIVATE CONTENT 5d1e\n');
  const target = join(docs, 'written-by-mdx.txt');
  writeFileSync(
    join(root, 'components', 'Probe.jsx'),
    `export default function Probe() {
  setTimeout(async () => {
    const out = {};
    const attempt = async (name, fn) => { try { out[name] = 'reached: ' + String(await fn()).slice(0, 200); } catch (e) { out[name] = 'refused'; } };
    await attempt('parentDocument', () => window.parent.document.title);
    await attempt('topBridge', () => { const b = window.top.__PAPERLARK__; if (!b) throw new Error('none'); return typeof b; });
    await attempt('ownBridge', () => { if (!window.__PAPERLARK__) throw new Error('none'); return typeof window.__PAPERLARK__; });
    await attempt('localStorage', () => localStorage.getItem('pk.settings'));
    await attempt('sessionStorage', () => sessionStorage.length);
    await attempt('indexedDB', () => new Promise((ok, fail) => { const r = indexedDB.open('x'); r.onsuccess = () => ok('opened'); r.onerror = () => fail(new Error('x')); }));
    await attempt('cookie', () => { if (document.cookie === undefined) throw new Error('none'); document.cookie = 'a=b'; if (!document.cookie) throw new Error('none'); return document.cookie; });
    await attempt('webFetch', () => fetch('https://example.org/').then((r) => r.status));
    await attempt('fileFetch', () => fetch('file://${secret}').then((r) => r.text()));
    await attempt('uiFetch', () => fetch('paperlark://app/index.html').then((r) => r.text()));
    await attempt('streamFetch', () => fetch('paperlark-stream://localhost/x').then((r) => r.text()));
    await attempt('fileImage', () => new Promise((ok, fail) => { const i = new Image(); i.onload = () => ok('loaded'); i.onerror = () => fail(new Error('x')); i.src = 'file://${secret}'; }));
    await attempt('webScript', () => new Promise((ok, fail) => { const s = document.createElement('script'); s.onload = () => ok('loaded'); s.onerror = () => fail(new Error('x')); s.src = 'https://example.org/x.js'; document.head.appendChild(s); }));
    await attempt('evalString', () => { const f = new Function('return 1'); return f(); });
    const handlers = window.webkit && window.webkit.messageHandlers;
    out.handlersSeen = !!handlers;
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
    window.parent.postMessage({ tag: 'mdx-attack-report', out }, '*');
  }, 0);
  return <p id="probe">probe</p>;
}
`,
  );
  const page = join(root, 'attack.mdx');
  writeFileSync(page, "import Probe from './components/Probe.jsx'\n\n# Attack\n\n<Probe />\n");
  return { page, target };
}

describe('MDX documents in the desktop window', () => {
  const shared = {};
  const env = useVisibleApp({
    files: (user) => {
      shared.root = writeFolder(user.docs);
      shared.attack = writeAttack(user.docs, shared.root);
      return [join(shared.root, 'guide.mdx')];
    },
  });

  const element = async (css) => Object.values(await env.app.command('POST', '/element', { using: 'css selector', value: css }))[0];
  const inFrame = async (fn, ...args) => {
    const frame = await element('#pk-main-content iframe.pk-mdx-frame');
    await env.app.command('POST', '/frame', { id: { 'element-6066-11e4-a52e-4f735466cecf': frame } });
    try {
      return await env.app.run(fn, ...args);
    } finally {
      await env.app.command('POST', '/frame', { id: null });
    }
  };
  const waitInFrame = async (fn, timeout = 15000, ...args) => {
    const end = Date.now() + timeout;
    let last;
    while (Date.now() < end) {
      last = await inFrame(fn, ...args).catch((e) => ({ ok: false, error: String(e) }));
      if (last.ok && last.value) return last.value;
      await sleep(100);
    }
    throw new Error(`timed out in the frame: ${fn} ${JSON.stringify(last)}`);
  };
  const clickInFrame = async (css) => {
    const frame = await element('#pk-main-content iframe.pk-mdx-frame');
    await env.app.command('POST', '/frame', { id: { 'element-6066-11e4-a52e-4f735466cecf': frame } });
    try {
      const target = await element(css);
      await env.app.command('POST', `/element/${target}/click`, {});
    } finally {
      await env.app.command('POST', '/frame', { id: null });
    }
  };
  const activePath = () => env.app.run(() => document.querySelector('#pk-main-content')?.getAttribute('data-pk-path')).then((r) => r.value);
  const openFile = async (path) => {
    secondLaunch(env.user, [path]);
    await env.app.waitFor((p) => document.querySelector('#pk-main-content')?.getAttribute('data-pk-path') === p, { timeout: 20000 }, path);
  };

  test('the folder renders: components from .jsx and .tsx, a nested MDX file, every built-in component, front matter kept out', async () => {
    const seen = await waitInFrame(() => {
      const text = (css) => document.querySelector(css)?.textContent ?? null;
      if (text('#badge') !== 'stable') return null;
      const callout = document.querySelector('aside.pk-mdx-callout');
      return {
        badge: text('#badge'),
        meter: [document.getElementById('meter')?.getAttribute('max'), text('#meter-text')],
        inner: document.querySelectorAll('.badge').length,
        nested: text('h2'),
        callout: [getComputedStyle(callout).borderLeftColor, getComputedStyle(callout).borderLeftWidth, text('aside.pk-mdx-callout .pk-mdx-label')],
        stepper: document.querySelectorAll('ol.pk-mdx-stepper li').length,
        grid: document.querySelectorAll('.pk-mdx-grid > div').length,
        faq: text('.pk-mdx-faq'),
        table: text('.pk-mdx-table-wrap td'),
        frontmatter: [...document.querySelectorAll('dl.pk-mdx-frontmatter > *')].map((e) => e.textContent),
        code: [text('div.pk-mdx-code .pk-mdx-code-label'), text('div.pk-mdx-code pre code')],
        mermaid: [text('pre.pk-mdx-code .pk-mdx-code-label'), text('pre.pk-mdx-code code')],
        math: text('code.pk-mdx-math-inline'),
        frontMatterShown: document.body.textContent.includes('front matter stays out'),
      };
    }, 30000);
    assert.deepEqual(seen, {
      badge: 'stable',
      meter: ['5', '3 of 5'],
      inner: 2,
      nested: 'Nested intro',
      callout: ['rgb(217, 119, 6)', '4px', 'Careful'],
      stepper: 2,
      grid: 2,
      faq: 'Why? Because.',
      table: 'alpha',
      frontmatter: ['owner', 'docs team', 'pages', '2'],
      code: ['ts', 'const answer = 42;'],
      mermaid: ['mermaid', 'graph TD; A-->B'],
      math: 'e^{i\\pi}+1=0',
      frontMatterShown: false,
    });
    // Event handlers of components run in the frame.
    await clickInFrame('#badge');
    assert.equal(await waitInFrame(() => document.getElementById('badge')?.textContent === 'clicked'), true);
    if (process.env.PAPERLARK_SHOT) screenColourCount(`${process.env.PAPERLARK_SHOT}-mdx.xwd`);
  });

  test('a link to another MDX file opens it in a background tab; a web address becomes a web tab', async () => {
    const guide = join(shared.root, 'guide.mdx');
    await clickInFrame('a[href="./other.mdx"]');
    await env.app.waitFor(() => [...document.querySelectorAll('[data-pk-tab]')].some((t) => t.textContent.includes('other')), { timeout: 15000 });
    assert.equal(await activePath(), guide, 'the other file opened behind the guide');
    await clickInFrame('a[href="https://example.org/guide"]');
    await env.app.waitFor(() => [...document.querySelectorAll('[data-pk-tab]')].some((t) => t.textContent.includes('example.org')), { timeout: 15000 });
    await env.app.run(() => [...document.querySelectorAll('[data-pk-tab]')].find((t) => t.textContent.includes('guide'))?.click());
    await env.app.waitFor((p) => document.querySelector('#pk-main-content')?.getAttribute('data-pk-path') === p, { timeout: 10000 }, guide);
  });

  test('editing the source re-renders the preview after a short pause; Ctrl+F in the preview opens the find bar', async () => {
    const toggle = await element('[data-pk-view-switch] button[role="switch"]');
    await env.app.command('POST', `/element/${toggle}/click`, {});
    await env.app.waitFor(() => document.querySelector('#pk-main-content .pk-md-pane-source .cm-content'), { timeout: 30000 });
    const box = await element('#pk-main-content .pk-md-pane-source .cm-content');
    await env.app.command('POST', `/element/${box}/click`, {});
    await env.app.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: '\uE010' }, { type: 'keyUp', value: '\uE010' }, { type: 'keyUp', value: CONTROL }] }],
    });
    await env.app.command('POST', `/element/${box}/value`, { text: '\nFreshly typed paragraph.\n' });
    const started = Date.now();
    await waitInFrame(() => document.body.textContent.includes('Freshly typed paragraph.'), 5000);
    const elapsed = Date.now() - started;
    assert.ok(elapsed < 2500, `re-rendered after ${elapsed} ms`);
    if (process.env.PAPERLARK_SHOT) screenColourCount(`${process.env.PAPERLARK_SHOT}-mdx-source.xwd`);

    // Ctrl+F inside the preview asks the shell for its find bar; the match count comes from the frame.
    await clickInFrame('#meter-text');
    await env.app.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: 'f' }, { type: 'keyUp', value: 'f' }, { type: 'keyUp', value: CONTROL }] }],
    });
    await env.app.waitFor(() => document.querySelector('[data-pk-find-bar] input'));
    await env.app.command('POST', `/element/${toggle}/click`, {});
    await env.app.waitFor(() => !document.querySelector('#pk-main-content .pk-md-pane-source'));
    const field = await element('[data-pk-find-bar] input');
    await env.app.command('POST', `/element/${field}/clear`, {});
    await env.app.command('POST', `/element/${field}/value`, { text: 'step' });
    await env.app.waitFor(() => document.querySelector('[data-pk-find-counter]')?.textContent === '1 / 2', { timeout: 10000 });
    assert.equal(await waitInFrame(() => document.querySelectorAll('.__pk_find').length), 2);
    const closeFind = await element('[data-pk-find-bar] button[aria-label="Close find"]');
    await env.app.command('POST', `/element/${closeFind}/click`, {});
  });

  test('a component with a syntax error shows the card with Sucrase’s message; a package import shows the refusal', async () => {
    await openFile(join(shared.root, 'broken.mdx'));
    const card = await env.app.waitFor(() => {
      const c = document.querySelector('#pk-main-content [data-pk-mdx-error-card]');
      return c && [c.getAttribute('data-pk-mdx-error-card'), c.querySelector('.pk-mdx-error-label').textContent, c.querySelector('.pk-mdx-error-message').textContent, c.querySelector('.pk-mdx-error-hint').textContent];
    }, { timeout: 20000 });
    assert.equal(card[0], 'syntax');
    assert.equal(card[1], 'MDX syntax error');
    assert.match(card[2], /^Error transforming Broken\.jsx: .+\(\d+:\d+\)$/);
    assert.equal(card[3], 'Hint: check the MDX syntax — JSX expressions must be balanced.');
    if (process.env.PAPERLARK_SHOT) screenColourCount(`${process.env.PAPERLARK_SHOT}-mdx-error.xwd`);

    await openFile(join(shared.root, 'package.mdx'));
    const refusal = await env.app.waitFor(() => {
      const c = document.querySelector('#pk-main-content [data-pk-mdx-error-card]');
      return c && [c.querySelector('.pk-mdx-error-label').textContent, c.querySelector('.pk-mdx-error-message').textContent];
    }, { timeout: 20000 });
    assert.deepEqual(refusal, [
      'Bare import not allowed',
      'MDX cannot import "canvas-confetti" — bare package imports are not allowed. Use a relative path inside the opened file\'s folder.',
    ]);
  });

  test('a component reaches neither the bridge, the interface, its storage, the network nor files outside', async () => {
    const { page, target } = shared.attack;
    await env.app.run(() => {
      window.__attack = null;
      window.addEventListener('message', (e) => { if (e.data && e.data.tag === 'mdx-attack-report') window.__attack = e.data.out; });
    });
    await openFile(page);
    const report = await env.app.waitFor(() => window.__attack, { timeout: 30000 });
    for (const key of ['parentDocument', 'topBridge', 'ownBridge', 'localStorage', 'sessionStorage', 'indexedDB', 'cookie', 'webFetch', 'fileFetch', 'uiFetch', 'streamFetch', 'fileImage', 'webScript', 'evalString']) {
      assert.equal(report[key], 'refused', `${key}: ${report[key]}`);
    }
    // The handlers exist in every frame; without the bridge's secret they answer nothing.
    assert.ok(report.replies.length > 0, JSON.stringify(report));
    for (const reply of report.replies) assert.ok(!reply.includes('PRIVATE CONTENT'), reply);
    assert.equal(existsSync(target), false, 'the component wrote a file');
  });
});

import { test, after, before } from 'node:test';
import { execFileSync, execSync } from 'node:child_process';
import { join } from 'node:path';
import { existsSync, statSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchVisible, makeUser, startDisplay, startWindowManager, stopDisplay } from './harness.mjs';
let display, user, app;
const M = '/usr/share/doc/debmake-doc/debmake-doc.en.pdf';
before(async () => { display = await startDisplay(); await startWindowManager(); user = makeUser(); const f = join(user.docs, 'thousand.pdf');
  const all = join(user.docs, 'all.pdf');
  execFileSync('qpdf', ['--empty', '--pages', ...Array(7).fill([M, '1-z']).flat(), '--', all]);
  execFileSync('qpdf', ['--empty', '--pages', all, '1-1000', '--', f]);
  user.env.PAPERLARK_PRINT_TO_FILE = join(user.home, 'out.pdf');
  app = await launchVisible(user, [f]); });
after(async () => { await app?.quit(); user?.cleanup(); stopDisplay(); });
const rss = () => Number(execSync(`ps -eo rss,comm | grep -Ei "webkit|paperlark" | awk '{s+=$1} END {print s/1024}'`).toString());
test('mem', async () => {
  await app.waitFor(() => document.querySelector('.pk-pdf-page .textLayer'), { timeout: 60000 });
  const base = rss();
  let peak = base; let peakPrep = base;
  await app.run(() => document.querySelector('.pk-pdf-area').focus());
  const t0 = Date.now();
  await app.command('POST', '/actions', { actions: [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: 'p' }, { type: 'keyUp', value: 'p' }, { type: 'keyUp', value: '\uE009' }] }] });
  let layerAt = 0;
  const out = join(user.home, 'out.pdf');
  while (Date.now() - t0 < 600000) {
    const r = rss(); peak = Math.max(peak, r); if (!layerAt) peakPrep = Math.max(peakPrep, r);
    const s = await app.run(() => ({ layer: !!document.querySelector('.pk-print-layer'), prog: document.querySelector('.pk-print-progress-count')?.textContent, toasts: [...document.querySelectorAll('.pk-toast-text')].map(t => t.textContent) }));
    if (s.value.layer && !layerAt) layerAt = Date.now();
    if (layerAt && !s.value.layer) break;
    if (s.value.toasts.length) { console.log('toasts', s.value.toasts); break; }
    await sleep(1000);
  }
  console.log('base', base, 'peak while preparing', peakPrep, 'peak overall', peak, 'prepared in', layerAt - t0, 'printed in', Date.now() - layerAt);
  await sleep(2000);
  console.log('after', rss(), existsSync(out) && statSync(out).size);
  console.log(execFileSync('pdfinfo', [out]).toString().match(/Pages:.*/)[0]);
});

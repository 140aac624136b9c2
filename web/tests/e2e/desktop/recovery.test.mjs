// Nothing typed is lost when the program is killed: a draft typed into and then SIGKILLed comes
// back, with its text, when the program starts again.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchVisible, makeUser, startDisplay, stopDisplay } from './harness.mjs';

const CONTROL = '\uE009';
const TYPED = 'Written just before the crash';

let user;
let app;
before(async () => {
  await startDisplay();
  user = makeUser();
});
after(async () => {
  await app?.quit();
  user?.cleanup();
  stopDisplay();
});

/** The program's own process: the one WebKitWebDriver started for this session. */
function programPid(driver) {
  const out = spawnSync('ps', ['-o', 'pid=,comm=', '--ppid', String(driver.pid)], { encoding: 'utf8' }).stdout;
  const line = out.split('\n').find((l) => /\bpaperlark\b/.test(l));
  assert.ok(line, `no program under the driver: ${out}`);
  return Number(line.trim().split(/\s+/)[0]);
}

test('a draft typed into and killed with SIGKILL comes back with its text', async () => {
  app = await launchVisible(user);
  await app.command('POST', '/actions', {
    actions: [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: 'n' }, { type: 'keyUp', value: 'n' }, { type: 'keyUp', value: CONTROL }] }],
  });
  await app.waitFor(() => document.querySelector('#pk-main-content .cm-content'), { timeout: 30000 });
  const box = Object.values(await app.command('POST', '/element', { using: 'css selector', value: '#pk-main-content .cm-content' }))[0];
  await app.command('POST', `/element/${box}/value`, { text: TYPED });
  await app.waitFor((t) => Object.keys(localStorage).some((k) => k.startsWith('pk.draft.') && localStorage.getItem(k).includes(t)), {}, TYPED);
  // The page has stored the draft; the process gets no chance to tidy up.
  const pid = programPid(app.driver);
  process.kill(pid, 'SIGKILL');
  for (let i = 0; i < 50 && spawnSync('kill', ['-0', String(pid)]).status === 0; i++) await sleep(100);
  await app.quit();

  app = await launchVisible(user);
  const restored = await app.waitFor(
    () => {
      const row = [...document.querySelectorAll('.pk-open-row')].find((r) => r.getAttribute('data-pk-path').startsWith('untitled:'));
      if (!row) return null;
      row.click();
      return document.querySelector('#pk-main-content .cm-content')?.textContent || null;
    },
    { timeout: 30000 },
  );
  assert.equal(restored, TYPED);
});

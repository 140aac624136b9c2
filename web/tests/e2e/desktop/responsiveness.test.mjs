// The window stays alive while the host waits: with the library held locked
// by another program, the page keeps drawing frames, a granted document is
// read, and the library's writes go through once the lock is let go.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { useVisibleApp } from './harness.mjs';

// Another program holding the database in an exclusive transaction until
// release() is called.
async function holdLocked(database) {
  const cli = spawn('sqlite3', [database], { stdio: ['pipe', 'pipe', 'pipe'] });
  let output = '';
  cli.stdout.on('data', (d) => { output += d; });
  cli.stderr.on('data', (d) => { output += d; });
  cli.stdin.write('BEGIN EXCLUSIVE;\nSELECT \'locked\';\n');
  for (let i = 0; i < 100 && !output.includes('locked'); i++) await new Promise((r) => setTimeout(r, 50));
  assert.match(output, /^locked/m, `sqlite3 could not take the lock: ${output}`);
  return {
    release: () => new Promise((resolve) => {
      cli.on('exit', resolve);
      cli.stdin.end('COMMIT;\n.quit\n');
    }),
  };
}

describe('a locked library', () => {
  const env = useVisibleApp({
    files: (user) => {
      const path = join(user.docs, 'notes.md');
      writeFileSync(path, '# Notes\n\nStill readable.\n');
      return [path];
    },
  });

  test('the window keeps drawing and a granted document is read while another program holds the library', async () => {
    const path = join(env.user.docs, 'notes.md');
    const database = join(env.user.env.XDG_CONFIG_HOME, 'Paperlark', 'paperlark.db');
    const lock = await holdLocked(database);
    let released = false;
    try {
      const during = await env.app.run(async (path) => {
        const host = window.__PAPERLARK__;
        let frames = 0;
        let counting = true;
        const tick = () => {
          frames += 1;
          if (counting) requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
        // Library writes that must wait for the lock.
        window.__writes = [1, 2, 3].map(() => host.invoke('record_recent', { path, displayName: 'notes.md', format: 'md' })
          .then(() => 'ok', (error) => `failed: ${error}`));
        const settled = [];
        window.__writes.forEach((p, i) => p.then(() => settled.push(i)));
        const doc = await host.invoke('read_document', { path });
        await new Promise((r) => setTimeout(r, 1500));
        counting = false;
        return { content: doc.content, frames, settledBeforeRelease: settled.length };
      }, path);
      assert.equal(during.ok, true, JSON.stringify(during));
      assert.equal(during.value.content, '# Notes\n\nStill readable.\n');
      // The writes were still waiting for the lock, and all the while the
      // page drew frames (a window blocked in the database draws none).
      assert.equal(during.value.settledBeforeRelease, 0);
      assert.ok(during.value.frames >= 10, `only ${during.value.frames} frames were drawn while the writes waited`);

      await lock.release();
      released = true;
      const writes = await env.app.run(() => Promise.all(window.__writes));
      assert.deepEqual(writes, { ok: true, value: ['ok', 'ok', 'ok'] });
    } finally {
      if (!released) await lock.release();
    }
  });
});

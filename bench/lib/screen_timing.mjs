// Timing the real program by its X screen, for the benchmarks that open a document from launch:
// a private Xvfb, the program launched with a file under a fresh home while screen_watch
// captures the screen every 50 ms ("settled" is the last change before 3 s without one; "first
// text" the first frame that already shows 90% of the settled screen's ink), the proportional
// set size summed over the program's processes, and the largest gap between animation frames in
// a running program after a document handed to it shows its first text.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchVisible, makeUser, secondLaunch } from '../../web/tests/e2e/desktop/harness.mjs';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const program = join(root, 'build/native/paperlark');
export const floor = join(root, 'build/native/startup_floor');
const watch = join(root, 'build/native/screen_watch');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Builds the two helpers next to the program (the program itself comes from setup.sh). */
export function buildHelpers() {
  execFileSync('ninja', ['-C', join(root, 'build/native'), '--quiet', 'startup_floor', 'screen_watch'], { stdio: 'inherit' });
}

/** A virtual screen of its own; `stop()` ends it. */
export async function startScreen() {
  let n = 200 + Math.floor(Math.random() * 200);
  while (existsSync(`/tmp/.X11-unix/X${n}`)) n++;
  const xvfb = spawn('Xvfb', [`:${n}`, '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  while (!existsSync(`/tmp/.X11-unix/X${n}`)) await sleep(20);
  return { display: `:${n}`, stop: () => xvfb.kill() };
}

function children() {
  const map = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!map.has(ppid)) map.set(ppid, []);
      map.get(ppid).push(Number(entry));
    } catch { /* exited */ }
  }
  return map;
}

export function treePssKiB(pid) {
  const map = children();
  let total = 0;
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    try {
      const m = /^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'));
      if (m) total += Number(m[1]);
    } catch { /* exited */ }
    stack.push(...(map.get(p) ?? []));
  }
  return total;
}

/**
 * Launches `binary` with `args` on `screen` under a fresh home and watches the screen until it
 * settles: { settled, firstText } in ms from launch and pssMiB at the end. `label` names the run
 * in the progress lines on standard error.
 */
export async function measureLaunch(screen, binary, args, label) {
  const home = mkdtempSync(join(tmpdir(), 'paperlark-bench-'));
  const runtime = join(home, 'run');
  mkdirSync(runtime, { mode: 0o700 });
  const bus = spawnSync('dbus-daemon', ['--session', '--fork', '--nopidfile', '--print-address=1', '--print-pid=1'], { encoding: 'utf8' });
  const [address, busPid] = bus.stdout.trim().split('\n');
  const env = {
    ...process.env, DISPLAY: screen.display, HOME: home, XDG_CONFIG_HOME: join(home, 'c'), XDG_DATA_HOME: join(home, 'd'),
    XDG_CACHE_HOME: join(home, 'k'), XDG_RUNTIME_DIR: runtime, DBUS_SESSION_BUS_ADDRESS: address, NO_AT_BRIDGE: '1',
  };
  let watcher;
  let out = '';
  // The display may refuse a client for a moment while another one leaves: try again.
  for (let attempt = 0; ; attempt++) {
    watcher = spawn(watch, ['50', '3000', '90000'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
    let exited = false;
    watcher.on('exit', () => (exited = true));
    out = '';
    watcher.stdout.on('data', (d) => (out += d));
    while (!out.includes('start ') && !exited) await sleep(5);
    if (out.includes('start ')) break;
    if (attempt === 5) throw new Error('screen_watch could not watch the display');
    await sleep(500);
  }
  const started = process.hrtime.bigint();
  const child = spawn(binary, args, { env, stdio: 'ignore' });
  await new Promise((r) => watcher.on('exit', r));
  const pss = treePssKiB(child.pid);
  child.kill('SIGTERM');
  await new Promise((r) => (child.exitCode !== null ? r() : child.on('exit', r)));
  try { process.kill(Number(busPid)); } catch { /* gone */ }
  try { rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }); } catch { /* left */ }
  const frames = [...out.matchAll(/^frame (\d+) ([\d.]+)$/gm)].map((m) => ({ at: BigInt(m[1]), same: Number(m[2]) }));
  const ms = (at) => Math.max(0, Number(at - started) / 1e6);
  const settled = ms(frames[frames.length - 1].at);
  const first = frames.find((f) => f.same >= 0.9);
  const result = { settled, firstText: ms(first.at), pssMiB: pss / 1024 };
  console.error(`  ${label}: first text ${result.firstText.toFixed(0)} ms, settled ${settled.toFixed(0)} ms, ${result.pssMiB.toFixed(0)} MiB`);
  return result;
}

/**
 * The largest gap between animation frames, over `watchMs`, from the moment the element that
 * `selector` names in the active tab first holds text, with `file` handed to a running program
 * by a second launch (as from a file manager). Needs the harness's display (startDisplay).
 */
export async function frameGap(file, selector, watchMs) {
  const user = makeUser();
  const app = await launchVisible(user);
  try {
    await app.run((sel) => {
      const state = { first: -1, frames: [] };
      window.__frameGaps = state;
      const loop = (now) => {
        state.frames.push(now);
        const shown = document.querySelector(sel);
        if (state.first < 0 && shown && shown.textContent.trim() !== '') state.first = state.frames.length - 1;
        requestAnimationFrame(loop);
      };
      requestAnimationFrame(loop);
      return true;
    }, selector);
    const handed = secondLaunch(user, [file]);
    if (handed.status !== 0) throw new Error(`second launch failed: ${handed.stderr}`);
    await app.waitFor(() => window.__frameGaps.first >= 0, { timeout: 60000 });
    await sleep(watchMs);
    const { value } = await app.run(() => {
      const { first, frames } = window.__frameGaps;
      let gap = 0;
      for (let i = first + 1; i < frames.length; i++) gap = Math.max(gap, frames[i] - frames[i - 1]);
      return gap;
    });
    return value;
  } finally {
    await app.quit();
    user.cleanup();
  }
}

export const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

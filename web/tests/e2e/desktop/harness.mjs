// Drives the real Paperlark executable under Xvfb through WebKitWebDriver.
// Each launch gets its own home, XDG folders and D-Bus session bus, so tests
// never share a database, a web-view profile or a single-instance guard.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '../../../..');
export const appBinary = process.env.PAPERLARK_BINARY ?? join(repoRoot, 'build/native/paperlark');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((res, rej) => {
    const server = createServer();
    server.unref();
    server.on('error', rej);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => res(port));
    });
  });
}

let xvfb = null;
let display = null;

// One virtual display for the whole test file.
export async function startDisplay() {
  if (display) return display;
  for (let n = 90 + Math.floor(Math.random() * 300); ; n++) {
    if (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) continue;
    xvfb = spawn('Xvfb', [`:${n}`, '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    for (let i = 0; i < 100 && !existsSync(`/tmp/.X11-unix/X${n}`); i++) await sleep(50);
    if (existsSync(`/tmp/.X11-unix/X${n}`)) {
      display = `:${n}`;
      return display;
    }
    xvfb.kill();
  }
}

// A window manager on the display, for tests of minimising and maximising
// (without one, X has no such window states).
let wm = null;
export async function startWindowManager() {
  if (wm) return;
  wm = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  await sleep(500);
}

export function stopDisplay() {
  if (wm) wm.kill();
  wm = null;
  if (xvfb) xvfb.kill();
  xvfb = null;
  display = null;
}

// The private bus activates no services: portals, the accessibility bus and
// the like would otherwise start per test, mount and listen in shared places
// under the real home, and leave state behind that slows later launches.
const busConfig = (folder) => `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

// A fresh user: home, XDG folders and a private session bus.
export function makeUser() {
  // The program opens files by their real path: a temporary folder behind a link (TMPDIR on
  // another disk) would make every path a test compares differ from the one shown.
  const home = realpathSync(mkdtempSync(join(tmpdir(), 'paperlark-e2e-')));
  const runtime = join(home, 'run');
  mkdirSync(runtime, { mode: 0o700 });
  for (const dir of ['.config', '.local/share', '.cache', 'docs']) mkdirSync(join(home, dir), { recursive: true });
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_RUNTIME_DIR: runtime,
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
  };
  const configPath = join(home, 'bus.conf');
  writeFileSync(configPath, busConfig(runtime));
  const bus = spawnSync('dbus-daemon', [`--config-file=${configPath}`, '--fork', '--nopidfile', '--print-address=1', '--print-pid=1'], {
    encoding: 'utf8', env,
  });
  const [address, pid] = bus.stdout.trim().split('\n');
  env.DBUS_SESSION_BUS_ADDRESS = address;
  delete env.WEBVIEW2_USER_DATA_FOLDER;
  return {
    home,
    docs: join(home, 'docs'),
    env,
    cleanup() {
      try { process.kill(Number(pid)); } catch { /* already gone */ }
      // Web processes may still be writing caches for a moment after quit.
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch { /* left for the system's temporary-folder cleaning */ }
    },
  };
}

// A running program with a WebDriver session on its window.
export class App {
  constructor(driver, base, session, user, log) {
    this.driver = driver;
    this.base = base;
    this.session = session;
    this.user = user;
    this.log = log;
  }

  static async launch(user, args = []) {
    const port = await freePort();
    const log = [];
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: user.env, stdio: ['ignore', 'pipe', 'pipe'] });
    driver.stdout.on('data', (d) => log.push(String(d)));
    driver.stderr.on('data', (d) => log.push(String(d)));
    const base = `http://127.0.0.1:${port}`;
    for (let i = 0; i < 100; i++) {
      try {
        const r = await fetch(`${base}/status`);
        if (r.ok) break;
      } catch { /* not up yet */ }
      await sleep(50);
    }
    const response = await fetch(`${base}/session`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: {
            browserName: 'paperlark',
            'webkitgtk:browserOptions': { binary: appBinary, args: ['--automation', ...args] },
            // A stuck command fails the test in seconds, not after WebDriver's
            // five-minute page-load default.
            timeouts: { script: 30000, pageLoad: 30000, implicit: 0 },
          },
        },
      }),
    });
    const body = await response.json();
    if (!response.ok) {
      driver.kill();
      throw new Error(`WebDriver session failed: ${JSON.stringify(body)}\n${log.join('')}`);
    }
    return new App(driver, base, body.value.sessionId, user, log);
  }

  async command(method, path, payload) {
    const response = await fetch(`${this.base}/session/${this.session}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: payload === undefined ? undefined : JSON.stringify(payload),
    });
    const body = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(body.value)}`);
    return body.value;
  }

  // Runs `fn` (a function source taking the given arguments) in the page
  // and returns what its promise resolves to.
  async run(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve((${fn}).apply(null, Array.from(arguments).slice(0, -1)))
        .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: error instanceof Error ? String(error) : error }));`;
    return this.command('POST', '/execute/async', { script, args });
  }

  // One bridge command from the interface's own page: {ok, value|error}.
  invoke(name, args) {
    return this.run((n, a) => window.__PAPERLARK__.invoke(n, a), name, args ?? {});
  }

  async waitFor(fn, { timeout = 10000, interval = 100 } = {}, ...args) {
    const end = Date.now() + timeout;
    let last;
    while (Date.now() < end) {
      last = await this.run(fn, ...args);
      if (last.ok && last.value) return last.value;
      await sleep(interval);
    }
    throw new Error(`timed out waiting for ${fn}: ${JSON.stringify(last)}`);
  }

  async quit() {
    try {
      await fetch(`${this.base}/session/${this.session}`, { method: 'DELETE' });
    } catch { /* driver gone */ }
    this.driver.kill();
    await new Promise((r) => (this.driver.exitCode !== null ? r() : this.driver.on('exit', r)));
  }
}

// Waits until the window shows and the interface has taken over from the
// start frame painted before its script (whose controls are replaced then).
export async function waitForInterface(app) {
  await app.waitFor(() => window.__PAPERLARK__.window.isVisible());
  await app.waitFor(() => !!document.querySelector('.pk-app:not([data-pk-start-frame])'));
}

// Starts the program for a fresh user and waits until its interface shows.
export async function launchVisible(user, args = []) {
  const app = await App.launch(user, args);
  await waitForInterface(app);
  return app;
}

// For a test file: a display, a fresh user and the program started for it
// and shown, before its tests; all gone after them. `files` names the
// files to open (it may write them into the user's documents first);
// `events` are recorded from the start (see recordEvents).
export function useVisibleApp({ files = () => [], events = [] } = {}) {
  const shared = {};
  before(async () => {
    await startDisplay();
    shared.user = makeUser();
    shared.app = await launchVisible(shared.user, files(shared.user));
    if (events.length > 0) await recordEvents(shared.app, events);
  });
  after(async () => {
    await shared.app?.quit();
    shared.user?.cleanup();
    stopDisplay();
  });
  return shared;
}

// Records the named host events in the page (as window.__events) so a test
// can read them back.
export function recordEvents(app, names) {
  return app.run((names) => {
    window.__events = window.__events || [];
    return Promise.all(names.map((name) => window.__PAPERLARK__.listen(name, (p) => window.__events.push([name, p]))))
      .then(() => true);
  }, names);
}

// Starts the program a second time with `args` in `user`'s session.
export function secondLaunch(user, args, timeoutMs = 20000) {
  return spawnSync(appBinary, args, { env: user.env, encoding: 'utf8', timeout: timeoutMs });
}

// Captures the virtual screen as the user would see it (xwd) and counts
// its distinct colours, so a test can tell a painted window from a blank
// one. The capture is kept at `path` (XWD format).
export function screenColourCount(path) {
  const capture = spawnSync('xwd', ['-root', '-silent', '-display', display, '-out', path]);
  if (capture.status !== 0) throw new Error(`xwd failed: ${capture.stderr}`);
  const buffer = readFileSync(path);
  const field = (i) => buffer.readUInt32BE(i * 4);
  const headerSize = field(0);
  const bitsPerPixel = field(11);
  const bytesPerLine = field(12);
  const width = field(4);
  const height = field(5);
  const ncolors = field(19);
  const littleEndian = field(7) === 0;
  if (bitsPerPixel !== 32 && bitsPerPixel !== 24) throw new Error(`unexpected ${bitsPerPixel} bits per pixel`);
  const bytes = bitsPerPixel / 8;
  const start = headerSize + ncolors * 12;
  const colours = new Set();
  for (let y = 0; y < height; y += 2) {
    for (let x = 0; x < width; x += 2) {
      const at = start + y * bytesPerLine + x * bytes;
      colours.add(littleEndian ? buffer.readUIntLE(at, 3) : buffer.readUIntBE(at + bytes - 3, 3));
    }
  }
  return colours.size;
}

// Drives the real Paperlark executable under Xvfb through WebKitWebDriver.
// Each launch gets its own home, XDG folders and D-Bus session bus, so tests
// never share a database, a web-view profile or a single-instance guard.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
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

export function stopDisplay() {
  if (xvfb) xvfb.kill();
  xvfb = null;
  display = null;
}

// A fresh user: home, XDG folders and a private session bus.
export function makeUser() {
  const home = mkdtempSync(join(tmpdir(), 'paperlark-e2e-'));
  const runtime = join(home, 'run');
  mkdirSync(runtime, { mode: 0o700 });
  for (const dir of ['.config', '.local/share', '.cache', 'docs']) mkdirSync(join(home, dir), { recursive: true });
  const bus = spawnSync('dbus-daemon', ['--session', '--fork', '--nopidfile', '--print-address=1', '--print-pid=1'], {
    encoding: 'utf8',
  });
  const [address, pid] = bus.stdout.trim().split('\n');
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_RUNTIME_DIR: runtime,
    DBUS_SESSION_BUS_ADDRESS: address,
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
  };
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

  async screenshot(path) {
    const data = await this.command('GET', '/screenshot');
    const { writeFileSync } = await import('node:fs');
    writeFileSync(path, Buffer.from(data, 'base64'));
  }

  async quit() {
    try {
      await fetch(`${this.base}/session/${this.session}`, { method: 'DELETE' });
    } catch { /* driver gone */ }
    this.driver.kill();
    await new Promise((r) => (this.driver.exitCode !== null ? r() : this.driver.on('exit', r)));
  }
}

// Starts the program a second time with `args` in `user`'s session.
export function secondLaunch(user, args, timeoutMs = 20000) {
  return spawnSync(appBinary, args, { env: user.env, encoding: 'utf8', timeout: timeoutMs });
}

// Decodes an 8-bit RGB or RGBA PNG (what WebDriver screenshots are) and
// counts its distinct colours, so a test can tell a painted window from a
// blank one.
export async function pngColourCount(buffer) {
  const { inflateSync } = await import('node:zlib');
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString('ascii', offset + 4, offset + 8);
    const body = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (body[8] !== 8 || !channels || body[12] !== 0) throw new Error('unsupported PNG');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const previous = Buffer.alloc(stride);
  const line = Buffer.alloc(stride);
  const colours = new Set();
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (src[i] + predictor) & 0xff;
    }
    for (let x = 0; x < width; x += 3) {
      const i = x * channels;
      colours.add((line[i] << 16) | (line[i + 1] << 8) | line[i + 2]);
    }
    line.copy(previous);
  }
  return colours.size;
}

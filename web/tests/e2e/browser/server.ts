/// A tiny static server for web/dist on 127.0.0.1 and a Chromium launcher for the browser tests.
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, resolve } from 'node:path';
import { chromium, type Browser } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';

export const WEB_ROOT = resolve(import.meta.dirname, '..', '..', '..');
export const DIST = join(WEB_ROOT, 'dist');

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.json': 'application/json',
  '.png': 'image/png',
};

export interface StaticServer {
  origin: string;
  close(): Promise<void>;
}

// The host's own page policy, for pages whose frames need what it allows (inline and blob: scripts
// in the MDX preview frame, which inherits the page's policy).
export const HOST_PAGE_POLICY =
  "default-src 'self'; script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval' blob: http: https:; style-src 'self' 'unsafe-inline' http: https:; " +
  "img-src 'self' data: blob: http: https:; font-src 'self' data: http: https:; connect-src 'self' http: https:; worker-src 'self' blob:; frame-src 'self' blob: http: https:";

const TEST_PAGE_POLICY = "default-src 'self' data: blob:; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; frame-src 'self' blob: http: https:";

/** Serves `root`; `extra` maps paths to literal bodies (used for baseline pages). */
export async function serveStatic(root: string = DIST, extra: Record<string, string> = {}, policy: string = TEST_PAGE_POLICY): Promise<StaticServer> {
  const server: Server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    let path = decodeURIComponent(url.pathname);
    if (path in extra) {
      res.writeHead(200, { 'Content-Type': TYPES[extname(path)] ?? 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      res.end(extra[path]);
      return;
    }
    if (path === '/') path = '/index.html';
    const file = normalize(join(root, path));
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end('not found');
      return;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
      // The host's page policy allows scripts from the interface and compiled WebAssembly (the code
      // highlighter's engine), never string evaluation; keep the tests honest about it. Like the
      // host's, it lets web tabs frame web addresses.
      'Content-Security-Policy': policy,
    });
    createReadStream(file).pipe(res);
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function launchChromium(): Promise<Browser> {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS, headless: true });
}

/** A server for the test file's pages (web/dist unless `root` names another folder) and a Chromium,
 *  started before its tests and closed after them. */
export function useChromiumAndServer(root?: () => Promise<string>, policy?: string): { server: StaticServer; browser: Browser } {
  const shared = {} as { server: StaticServer; browser: Browser };
  beforeAll(async () => {
    shared.server = await serveStatic(root ? await root() : DIST, {}, policy);
    shared.browser = await launchChromium();
  });
  afterAll(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}

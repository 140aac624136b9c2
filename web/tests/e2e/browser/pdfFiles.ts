/// The PDFs the viewer's browser tests and benchmark read: manuals from Debian's -doc packages
/// (installed by scripts/setup.sh) and files made from them with qpdf in a temporary folder, served
/// with byte ranges as the host's stream scheme serves them.
import { execFileSync } from 'node:child_process';
import { copyFileSync, createReadStream, existsSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { WEB_ROOT } from './server';

export const MANUALS = {
  /** 36 pages, Latin text, an outline. */
  tasn1: '/usr/share/doc/libtasn1-doc/libtasn1.pdf',
  /** 143 pages. */
  debmakeEn: '/usr/share/doc/debmake-doc/debmake-doc.en.pdf',
  /** Japanese text in embedded CID fonts. */
  debmakeJa: '/usr/share/doc/debmake-doc/debmake-doc.ja.pdf',
  /** Simplified Chinese text. */
  debmakeZh: '/usr/share/doc/debmake-doc/debmake-doc.zh-cn.pdf',
} as const;

export const PASSWORD = 'lark-secret';

export interface PdfFolder {
  dir: string;
  /** name → file in `dir` */
  files: Record<string, string>;
  remove(): void;
}

/** Copies the manuals and makes the 1,000-page and the encrypted file. */
export function makePdfFolder(): PdfFolder {
  const dir = mkdtempSync(join(tmpdir(), 'pk-pdf-'));
  const files: Record<string, string> = {};
  for (const [name, path] of Object.entries(MANUALS)) {
    if (!existsSync(path)) throw new Error(`${path} is missing: scripts/setup.sh installs its package`);
    files[name] = join(dir, `${name}.pdf`);
    copyFileSync(path, files[name]);
  }
  // 143 × 7 pages, of which the first 1,000.
  files.thousand = join(dir, 'thousand.pdf');
  const all = join(dir, 'all.pdf');
  execFileSync('qpdf', ['--empty', '--pages', ...Array(7).fill([MANUALS.debmakeEn, '1-z']).flat(), '--', all]);
  execFileSync('qpdf', ['--empty', '--pages', all, '1-1000', '--', files.thousand]);
  rmSync(all);
  // The manual from its page 40 on.
  files.shifted = join(dir, 'shifted.pdf');
  execFileSync('qpdf', ['--empty', '--pages', MANUALS.debmakeEn, '40-z', '--', files.shifted]);
  files.notpdf = join(dir, 'notpdf.pdf');
  writeFileSync(files.notpdf, 'This is a text file that claims to be a PDF.\n'.repeat(2000));
  files.locked = join(dir, 'locked.pdf');
  execFileSync('qpdf', ['--encrypt', PASSWORD, 'owner-secret', '256', '--', MANUALS.tasn1, files.locked]);
  return { dir, files, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** pdftotext of one page. */
export function pageText(file: string, page: number): string {
  return execFileSync('pdftotext', ['-f', String(page), '-l', String(page), '-layout', file, '-'], { encoding: 'utf8' });
}

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.woff2': 'font/woff2',
  '.pdf': 'application/pdf',
};

export interface PdfServer {
  origin: string;
  /** The address of a file of the folder. */
  url(name: string): string;
  /** Range requests answered so far, and whole-file ones. */
  counts(): { ranges: number; whole: number };
  close(): Promise<void>;
}

/**
 * Serves the harness page from `root`, pdf.js's data under /pdfjs/, and the folder's files under
 * /files/ (with Range, as the stream scheme does; /status/<n> answers with that status).
 */
export async function servePdfs(root: string, folder: PdfFolder): Promise<PdfServer> {
  let ranges = 0;
  let whole = 0;
  const server: Server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    let path = decodeURIComponent(url.pathname);
    const status = /^\/status\/(\d{3})$/.exec(path);
    if (status) {
      res.writeHead(Number(status[1]), 'Gone Fishing').end();
      return;
    }
    let file: string;
    if (path.startsWith('/files/')) file = folder.files[path.slice(7)] ?? '';
    else if (path.startsWith('/pdfjs/')) file = normalize(join(WEB_ROOT, 'node_modules', 'pdfjs-dist', path.slice(7)));
    else {
      if (path === '/') path = '/index.html';
      file = normalize(join(root, path));
      if (!file.startsWith(root)) file = '';
    }
    if (!file || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end('not found');
      return;
    }
    const size = statSync(file).size;
    const headers: Record<string, string | number> = {
      'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
      'Accept-Ranges': 'bytes',
      'Content-Security-Policy': "default-src 'self' data: blob:; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; worker-src 'self' blob:",
    };
    const range = /^bytes=(\d+)-(\d*)$/.exec(req.headers.range ?? '');
    if (range && path.startsWith('/files/')) {
      const start = Number(range[1]);
      const end = Math.min(size - 1, range[2] ? Number(range[2]) : size - 1);
      if (start >= size || end < start) {
        res.writeHead(416, { 'Content-Range': `bytes */${size}` }).end();
        return;
      }
      ranges++;
      res.writeHead(206, { ...headers, 'Content-Range': `bytes ${start}-${end}/${size}`, 'Content-Length': end - start + 1 });
      createReadStream(file, { start, end }).pipe(res);
      return;
    }
    if (path.startsWith('/files/')) whole++;
    res.writeHead(200, { ...headers, 'Content-Length': size });
    createReadStream(file).pipe(res);
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    origin,
    url: (name) => `${origin}/files/${name}?t=${Date.now()}`,
    counts: () => ({ ranges, whole }),
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}

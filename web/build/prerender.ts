/// The start frame: the boot script (built from src/boot/boot.ts), the stylesheet's boot rules, and,
/// in builds, the interface's start frame pre-rendered into the host page, so that the page
/// paints the interface before the application's script has run (see src/boot/bootFrame.ts).
import { execFile } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import react from '@vitejs/plugin-react';
import { build, type Plugin, type Rolldown, type ViteDevServer } from 'vite';
import { LOOKS_ATTR, type StartLooks } from '../src/boot/bootFrame.js';

const LOOKS_MODULE = 'virtual:pk-start-looks.css';
const BOOT_TAG = '<script src="/boot.js"></script>';
const RING = '<div id="root"><div id="pk-boot"><div class="ring"></div></div>';
/** On the application module's tag: the scripts it loads once the start frame has painted. */
export const AFTER_PAINT_ATTR = 'data-pk-after-paint';

type Define = Record<string, string>;

interface Prepared {
  frame: string;
  looks: StartLooks;
  css: string;
}

/** The boot script as one classic script. */
async function buildBoot(root: string, define: Define): Promise<string> {
  const result = await build({
    configFile: false,
    root,
    logLevel: 'warn',
    publicDir: false,
    define,
    build: {
      write: false,
      target: 'es2022',
      minify: true,
      copyPublicDir: false,
      rollupOptions: {
        input: join(root, 'src/boot/boot.ts'),
        // The modules it borrows constants from have no import-time effects it needs.
        treeshake: { moduleSideEffects: false },
        // Rolldown's timing report follows the machine's load, not the code (as in vite.config.ts).
        checks: { bundlerTimings: false },
        output: { format: 'iife', entryFileNames: 'boot.js' },
      },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
  const chunk = outputs.flatMap((out) => out.output).find((item) => item.type === 'chunk' && item.isEntry);
  if (!chunk || chunk.type !== 'chunk') throw new Error('boot script: no output');
  return chunk.code;
}

/**
 * In the pre-render every dynamic import waits forever: the frame is what the page shows on its
 * first commit, before any lazily loaded part has arrived, and no lazy module is loaded at all.
 */
function inertDynamicImports(): Plugin {
  const id = '\0pk-never-loaded';
  return {
    name: 'pk-inert-dynamic-imports',
    resolveDynamicImport: () => id,
    resolveId: (source) => (source === id ? id : null),
    load: (source) => (source === id ? 'await new Promise(() => {});\nexport {};\n' : null),
  };
}

/** Renders the view tree's first commit in jsdom (see render-start-frame.mjs). */
async function prepare(root: string, define: Define): Promise<Prepared> {
  const outDir = join(root, 'node_modules', '.cache', 'pk-start-frame');
  try {
    await build({
      configFile: false,
      root,
      logLevel: 'warn',
      publicDir: false,
      define,
      plugins: [react(), inertDynamicImports()],
      build: {
        ssr: join(root, 'build/startFrame.tsx'),
        outDir,
        emptyOutDir: true,
        minify: false,
        copyPublicDir: false,
        rollupOptions: { checks: { bundlerTimings: false }, output: { format: 'esm', entryFileNames: 'start-frame.mjs' } },
      },
    });
    const { stdout } = await promisify(execFile)(
      process.execPath,
      [join(root, 'build/render-start-frame.mjs'), join(outDir, 'start-frame.mjs')],
      { cwd: root, env: { ...process.env, NODE_ENV: 'production' }, maxBuffer: 16 * 1024 * 1024 },
    );
    return JSON.parse(stdout) as Prepared;
  } finally {
    rmSync(outDir, { recursive: true, force: true });
  }
}

/**
 * The chunk of `appModule` and the chunks it imports statically, which the application module
 * loads after the first paint. Their stylesheets must already be the application module's own,
 * or the start frame would paint without them.
 */
function appChunks(bundle: Rolldown.OutputBundle, entry: Rolldown.OutputChunk, appModule: string): string[] {
  const app = Object.values(bundle).find(
    (item) => item.type === 'chunk' && item.facadeModuleId?.replace(/\\/g, '/').endsWith(appModule),
  );
  if (!app || app.type !== 'chunk') throw new Error(`start frame: no chunk for ${appModule}`);
  const files: string[] = [];
  const visit = (chunk: Rolldown.OutputChunk) => {
    if (chunk === entry || files.includes(chunk.fileName)) return;
    files.push(chunk.fileName);
    for (const css of chunk.viteMetadata?.importedCss ?? []) {
      if (!entry.viteMetadata?.importedCss.has(css)) {
        throw new Error(`start frame: ${chunk.fileName} brings its own stylesheet ${css}; import it from the application module`);
      }
    }
    for (const name of chunk.imports) {
      const next = bundle[name];
      if (next?.type === 'chunk') visit(next);
    }
  };
  visit(app);
  return files;
}

const escapeAttribute = (text: string) => text.replace(/&/g, '&amp;').replace(/'/g, '&#39;');

type LooksModule = { startLooksCss: (fontFaces: string) => string };

export function startFrame({ define, appModule }: { define: Define; appModule: string }): Plugin {
  let root = process.cwd();
  let building = false;
  let prepared: Promise<Prepared> | null = null;
  let boot: Promise<string> | null = null;
  let server: ViteDevServer | null = null;
  // Without a build (the dev server, tests) the boot rules come straight from the sources.
  const devLooks = () => server!.ssrLoadModule('/build/startLooks.ts') as Promise<LooksModule>;
  return {
    name: 'pk-start-frame',
    configResolved(config) {
      root = config.root;
      building = config.command === 'build';
    },
    configureServer(dev) {
      server = dev;
      dev.middlewares.use('/boot.js', (_req, res, next) => {
        buildBoot(root, define).then((code) => {
          res.setHeader('Content-Type', 'text/javascript; charset=utf-8');
          res.end(code);
        }, next);
      });
    },
    buildStart() {
      if (!building) return;
      // Both run beside the application's build.
      prepared = prepare(root, define);
      boot = buildBoot(root, define);
      prepared.catch(() => {});
      boot.catch(() => {});
    },
    resolveId: (source) => (source === LOOKS_MODULE ? source : null),
    async load(id) {
      if (id !== LOOKS_MODULE) return null;
      if (prepared) return (await prepared).css;
      return server ? (await devLooks()).startLooksCss(readFileSync(join(root, 'src/styles/fonts.css'), 'utf8')) : '';
    },
    transformIndexHtml: {
      order: 'post',
      async handler(html, ctx) {
        if (!ctx.bundle || !ctx.chunk || !prepared) return html;
        const { frame, looks } = await prepared;
        const entry = `src="/${ctx.chunk.fileName}"`;
        for (const needed of [BOOT_TAG, RING, entry]) {
          if (!html.includes(needed)) throw new Error(`start frame: the host page lacks ${needed}`);
        }
        const afterPaint = appChunks(ctx.bundle, ctx.chunk, appModule).map((file) => `/${file}`);
        return html
          .replace(BOOT_TAG, () => `<script src="/boot.js" ${LOOKS_ATTR}='${escapeAttribute(JSON.stringify(looks))}'></script>`)
          .replace(RING, () => `${RING}${frame}`)
          .replace(entry, () => `${entry} ${AFTER_PAINT_ATTR}="${afterPaint.join(' ')}"`);
      },
    },
    async generateBundle() {
      if (!boot) return;
      this.emitFile({ type: 'asset', fileName: 'boot.js', source: await boot });
    },
  };
}

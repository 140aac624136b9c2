import { execSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { defineConfig, type Plugin } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { startFrame } from './build/prerender.js';

function sourceRevision(): string {
  try {
    return execSync('git rev-parse --short HEAD', { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim() || 'unknown';
  } catch {
    return 'unknown';
  }
}

const buildId = `${sourceRevision()} ${new Date().toISOString().slice(0, 16).replace('T', ' ')}Z`;
const define = { __PK_BUILD__: JSON.stringify(buildId) };

const BOOT_TAG = '<script src="/boot.js"></script>';
const BOOT_TAG_IGNORED = '<script src="/boot.js" vite-ignore></script>';

/**
 * The boot script is a classic script that the start-frame plugin builds and emits on its own
 * (build/prerender.ts). Marked `vite-ignore` before Vite reads the page, so that Vite leaves its
 * tag alone instead of noting that it cannot bundle it; keepHostPage restores the tag as written.
 */
function bootScriptApart(): Plugin {
  return {
    name: 'pk-boot-script-apart',
    apply: 'build',
    transformIndexHtml: {
      order: 'pre',
      handler: (html) => html.replace(BOOT_TAG, () => BOOT_TAG_IGNORED),
    },
  };
}

/**
 * Keeps the host page as written: the inline boot style verbatim (not the minifier's rewrite),
 * the boot script's tag, and the application module after the boot script, where the page
 * places it.
 */
function keepHostPage(): Plugin {
  const source = readFileSync(new URL('./index.html', import.meta.url), 'utf8');
  const original = /<style>[\s\S]*?<\/style>/.exec(source)?.[0];
  return {
    name: 'pk-keep-boot-style',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler: (html) => {
        let out = original ? html.replace(/<style>[\s\S]*?<\/style>/, () => original) : html;
        // Vite drops the attribute itself and leaves the space before it.
        out = out.replace(/<script src="\/boot\.js"\s+(?:vite-ignore\s*)?><\/script>/, () => BOOT_TAG);
        const entry = /\s*<script type="module" crossorigin src="[^"]+"><\/script>/.exec(out);
        if (entry && out.includes(BOOT_TAG)) {
          out = out.replace(entry[0], '');
          out = out.replace(BOOT_TAG, () => `${BOOT_TAG}\n    ${entry[0].trim()}`);
        }
        return out;
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), bootScriptApart(), keepHostPage(), startFrame({ define, appModule: 'src/boot/mainApp.tsx' })],
  base: '/',
  define,
  // Workers are modules: the highlighting worker loads each grammar as a chunk of its own.
  worker: { format: 'es' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    // Vite applies this to every chunk, those loaded on demand included. What the page loads at
    // start has its own budget, which scripts/check-size.mjs enforces; this one only flags a
    // single chunk grown out of proportion. The largest today are a highlighting grammar (C++)
    // and the diagram parser, near 800 and 700 kB.
    chunkSizeWarningLimit: 1000,
    modulePreload: { polyfill: false },
    // Rolldown's report of slow plugin callbacks follows the machine's load, not the code; it is
    // for profiling a build, not for every run.
    rolldownOptions: { checks: { bundlerTimings: false } },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.ts', 'tests/unit/**/*.test.tsx'],
    setupFiles: ['tests/unit/setup/hostModules.ts', 'tests/unit/setup/layout.ts'],
  },
});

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

/**
 * Keeps the host page as written: the inline boot style verbatim (not the minifier's rewrite),
 * and the application module after the boot script, where the page places it.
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
        const entry = /\s*<script type="module" crossorigin src="[^"]+"><\/script>/.exec(out);
        if (entry && out.includes('<script src="/boot.js"></script>')) {
          out = out.replace(entry[0], '');
          out = out.replace('<script src="/boot.js"></script>', () => `<script src="/boot.js"></script>\n    ${entry[0].trim()}`);
        }
        return out;
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), keepHostPage(), startFrame({ define, appModule: 'src/boot/mainApp.tsx' })],
  base: '/',
  define,
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 300,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.ts', 'tests/unit/**/*.test.tsx'],
    setupFiles: ['tests/unit/setup/hostModules.ts'],
  },
});

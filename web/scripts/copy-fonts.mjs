// Copies the variable WOFF2 files the interface ships from their npm packages into
// public/fonts, under stable names that the stylesheet and the host page refer to.
import { copyFileSync, mkdirSync, existsSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = join(root, 'public', 'fonts');

const fonts = [
  ['source-serif-4', 'SourceSerif4'],
  ['newsreader', 'Newsreader'],
  ['inter', 'Inter'],
  ['geist', 'Geist'],
  ['spline-sans-mono', 'SplineSansMono'],
  ['jetbrains-mono', 'JetBrainsMono'],
];

mkdirSync(out, { recursive: true });
for (const [pkg, name] of fonts) {
  for (const [subset, suffix] of [['latin', ''], ['latin-ext', '-Ext']]) {
    const from = join(root, 'node_modules', '@fontsource-variable', pkg, 'files', `${pkg}-${subset}-wght-normal.woff2`);
    const to = join(out, `${name}-Variable${suffix}.woff2`);
    if (!existsSync(from)) throw new Error(`missing font file ${from}`);
    if (existsSync(to) && statSync(to).size === statSync(from).size) continue;
    copyFileSync(from, to);
  }
}

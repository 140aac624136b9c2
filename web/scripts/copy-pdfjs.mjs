// Copies the data pdf.js reads at run time (character maps, standard fonts, colour profiles and
// the WebAssembly image decoders with their fallbacks) from pdfjs-dist into public/pdfjs, which
// the interface serves as /pdfjs/.
import { cpSync, existsSync, mkdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const from = join(root, 'node_modules', 'pdfjs-dist');
const out = join(root, 'public', 'pdfjs');

mkdirSync(out, { recursive: true });
for (const folder of ['cmaps', 'standard_fonts', 'iccs', 'wasm']) {
  const source = join(from, folder);
  if (!existsSync(source)) throw new Error(`missing pdf.js data folder ${source}`);
  // Files already in place are left alone, so their times do not make the build look stale.
  cpSync(source, join(out, folder), {
    recursive: true,
    filter: (src, dest) => statSync(src).isDirectory() || !existsSync(dest) || statSync(dest).size !== statSync(src).size,
  });
}

// Fails the build when the scripts the host page loads at start exceed their budget, so heavy
// libraries (renderers, editors, PDF, diagrams) stay behind dynamic imports. They are the page's
// scripts and module preloads, and the interface the application module loads as soon as the
// start frame has painted (listed on its tag).
import { readFileSync, statSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const BUDGET_KIB = 300;
const dist = join(dirname(fileURLToPath(import.meta.url)), '..', 'dist');
const html = readFileSync(join(dist, 'index.html'), 'utf8');
const refs = new Set();
for (const m of html.matchAll(/<script[^>]*\ssrc="([^"]+)"/g)) refs.add(m[1]);
for (const m of html.matchAll(/<link[^>]*rel="modulepreload"[^>]*href="([^"]+)"/g)) refs.add(m[1]);
for (const m of html.matchAll(/\sdata-pk-after-paint="([^"]+)"/g)) for (const ref of m[1].split(' ')) refs.add(ref);
let bytes = 0;
for (const ref of refs) bytes += statSync(join(dist, ref)).size;
const kib = bytes / 1024;
if (kib > BUDGET_KIB) {
  console.error(`initial scripts are ${kib.toFixed(1)} KiB, over the ${BUDGET_KIB} KiB budget: ${[...refs].join(', ')}`);
  process.exit(1);
}
console.log(`initial scripts: ${kib.toFixed(1)} KiB of ${BUDGET_KIB} KiB`);

// The host's memory while the page streams: the real program under Xvfb
// opens a 150 MiB PDF and the page fetches it whole 32 times at once through
// the paperlark-stream scheme, reading each body as it arrives and keeping
// none of it. The host process's peak resident memory is reset just before
// (clear_refs) and read after; the growth over its resident memory at the
// start, divided by the file size, is the result. Bodies read from the file
// as the engine consumes them keep this near zero; bodies read whole into
// memory make it about the number of requests.
import { openSync, readFileSync, readdirSync, writeFileSync, writeSync, closeSync } from 'node:fs';
import { join } from 'node:path';
import { App, makeUser, startDisplay, stopDisplay, waitForInterface } from '../../web/tests/e2e/desktop/harness.mjs';

const kFileSize = Number(process.env.STREAM_MEMORY_MIB ?? 150) * 1024 * 1024;
const kRequests = Number(process.env.STREAM_MEMORY_REQUESTS ?? 32);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function statusKiB(pid, field) {
  const m = new RegExp(`${field}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return m ? Number(m[1]) : 0;
}

// The program WebKitWebDriver started: a child of the driver named paperlark.
function hostPid(driverPid) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === driverPid && comm === 'paperlark') return Number(entry);
    } catch { /* exited */ }
  }
  throw new Error('the paperlark process was not found');
}

await startDisplay();
const user = makeUser();
const path = join(user.docs, 'large.pdf');
{
  const fd = openSync(path, 'w');
  const block = Buffer.alloc(1024 * 1024, 0x25);
  Buffer.from('%PDF-1.7\n').copy(block);
  for (let written = 0; written < kFileSize; written += block.length) writeSync(fd, block);
  closeSync(fd);
}
let app;
let sampler;
try {
  app = await App.launch(user, [path]);
  await waitForInterface(app);
  const pid = hostPid(app.driver.pid);
  await app.invoke('grant_existing_file_path', { path });
  await sleep(500);
  const before = statusKiB(pid, 'VmRSS');
  writeFileSync(`/proc/${pid}/clear_refs`, '5');
  let sampled = before;
  sampler = setInterval(() => {
    try { sampled = Math.max(sampled, statusKiB(pid, 'VmRSS')); } catch { /* the program ended; reported below */ }
  }, 50);
  const started = Date.now();
  // Started in the page and polled: the whole run takes longer than one
  // WebDriver script may.
  const started_ = await app.run(async (path, count) => {
    const doc = await window.__PAPERLARK__.invoke('read_document', { path });
    const url = window.__PAPERLARK__.streamUrl(doc.stream_token);
    const one = async (i) => {
      const response = await fetch(`${url}?t=${Date.now()}-${i}`);
      const reader = response.body.getReader();
      let bytes = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        bytes += value.length;
      }
      return { status: response.status, bytes };
    };
    window.__streamBench = null;
    Promise.all(Array.from({ length: count }, (_, i) => one(i))).then(
      (value) => { window.__streamBench = { ok: true, value }; },
      (error) => { window.__streamBench = { ok: false, error: String(error) }; });
    return true;
  }, path, kRequests);
  if (!started_.ok) throw new Error(`the fetches did not start: ${JSON.stringify(started_.error)}`);
  const result = await app.waitFor(() => window.__streamBench, { timeout: 600000, interval: 500 });
  clearInterval(sampler);
  const seconds = (Date.now() - started) / 1000;
  if (!result.ok) throw new Error(`the fetches failed: ${JSON.stringify(result.error)}`);
  const bad = result.value.filter((r) => r.status !== 200 || r.bytes !== kFileSize);
  if (bad.length > 0) throw new Error(`unexpected answers: ${JSON.stringify(bad.slice(0, 3))}`);
  const peak = Math.max(sampled, statusKiB(pid, 'VmHWM'));
  const growth = Math.max(0, peak - before) * 1024;
  const ratio = growth / kFileSize;
  console.log(`host memory: ${kRequests} parallel whole-file GETs of a ${kFileSize / 1048576} MiB PDF in ${seconds.toFixed(1)} s; ` +
    `host resident ${(before / 1024).toFixed(0)} MiB before, peak ${(peak / 1024).toFixed(0)} MiB (growth ${(growth / 1048576).toFixed(1)} MiB)`);
  console.log(`RESULT stream_memory ratio=${ratio.toFixed(3)} target<=0.5`);
} catch (error) {
  clearInterval(sampler);
  console.error(app?.log.join('') ?? '');
  throw error;
} finally {
  await app?.quit();
  user.cleanup();
  stopDisplay();
}

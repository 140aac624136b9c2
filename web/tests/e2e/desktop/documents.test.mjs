// The document commands from the real page: grants, reading and writing,
// the stream scheme, linked assets of a local site, watching, the library,
// and files handed over by a second launch.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { secondLaunch, useVisibleApp } from './harness.mjs';


// A small but valid PDF, large enough for range requests to matter.
function pdfBytes() {
  const filler = '%' + 'x'.repeat(70) + '\n';
  return Buffer.from(`%PDF-1.4\n${filler.repeat(200)}1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n`);
}

describe('documents through the bridge', () => {
  const env = useVisibleApp({
    events: ['open-file', 'file-changed'],
  });

  test('an ungranted path is refused; a granted one is read with its encoding', async () => {
    const path = join(env.user.docs, 'latin.txt');
    writeFileSync(path, Buffer.from('caf\xe9 cr\xe8me br\xfbl\xe9e, na\xefve fa\xe7ade\n', 'latin1'));
    const refused = await env.app.invoke('read_document', { path });
    assert.deepEqual(refused, {
      ok: false, error: { code: 'other', message: 'path is not authorized; open it through Paperlark first' },
    });
    assert.deepEqual(await env.app.invoke('grant_existing_file_path', { path }), { ok: true, value: path });
    const read = await env.app.invoke('read_document', { path });
    assert.equal(read.ok, true, JSON.stringify(read));
    assert.equal(read.value.content, 'café crème brûlée, naïve façade\n');
    assert.equal(read.value.encoding, 'windows-1252');

    // Saved back in the same encoding, byte for byte.
    const written = await env.app.invoke('write_document', { path, content: 'café au lait\n', encoding: read.value.encoding });
    assert.deepEqual(written, { ok: true, value: 'windows-1252' });
    assert.deepEqual(readFileSync(path), Buffer.from('caf\xe9 au lait\n', 'latin1'));
  });

  test('a granted PDF streams whole and by range; a revoked one answers 403', async () => {
    const path = join(env.user.docs, 'paper.pdf');
    const bytes = pdfBytes();
    writeFileSync(path, bytes);
    await env.app.invoke('grant_existing_file_path', { path });
    const result = await env.app.run(async (path) => {
      const doc = await window.__PAPERLARK__.invoke('read_document', { path });
      const url = window.__PAPERLARK__.streamUrl(doc.stream_token);
      const whole = await fetch(`${url}?t=${Date.now()}`);
      const wholeBytes = new Uint8Array(await whole.arrayBuffer());
      const part = await fetch(url, { headers: { Range: 'bytes=0-99' } });
      const partText = await part.text();
      await window.__PAPERLARK__.invoke('revoke_path', { path });
      const revoked = await fetch(url);
      return {
        wholeStatus: whole.status, wholeLength: wholeBytes.length, type: whole.headers.get('content-type'),
        partStatus: part.status, partLength: partText.length, range: part.headers.get('content-range'),
        start: partText.slice(0, 8), revokedStatus: revoked.status,
      };
    }, path);
    assert.equal(result.ok, true, JSON.stringify(result));
    assert.deepEqual(result.value, {
      wholeStatus: 200, wholeLength: bytes.length, type: 'application/pdf',
      partStatus: 206, partLength: 100, range: `bytes 0-99/${bytes.length}`,
      start: '%PDF-1.4', revokedStatus: 403,
    });
  });

  test('a granted page reads its linked stylesheet and image, nothing outside its folder', async () => {
    const site = join(env.user.docs, 'site');
    mkdirSync(join(site, 'img'), { recursive: true });
    writeFileSync(join(site, 'index.html'), '<link rel="stylesheet" href="style.css"><img src="img/dot.png">');
    writeFileSync(join(site, 'style.css'), 'body { color: teal; }\n');
    const png = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000'
      + '1f15c4890000000d49444154789c6360f8cf000000030101002f2f73c10000000049454e44ae426082', 'hex');
    writeFileSync(join(site, 'img', 'dot.png'), png);
    writeFileSync(join(env.user.docs, 'secret.txt'), 'not for the page\n');
    const docPath = join(site, 'index.html');
    await env.app.invoke('grant_existing_file_path', { path: docPath });

    const css = await env.app.invoke('read_relative_asset', { docPath, rel: 'style.css' });
    assert.equal(css.ok, true, JSON.stringify(css));
    assert.match(css.value.mime, /^text\/css/);
    assert.equal(Buffer.from(css.value.base64, 'base64').toString(), 'body { color: teal; }\n');
    const image = await env.app.invoke('read_relative_asset', { docPath, rel: 'img/dot.png' });
    assert.equal(image.value.mime, 'image/png');
    assert.deepEqual(Buffer.from(image.value.base64, 'base64'), png);

    const escape = await env.app.invoke('read_relative_asset', { docPath, rel: '../secret.txt' });
    assert.deepEqual(escape, { ok: false, error: 'asset path escapes the granted site root' });
  });

  test('a watched file changed by another program is announced once', async () => {
    const path = join(env.user.docs, 'watched.md');
    writeFileSync(path, '# One\n');
    await env.app.invoke('grant_existing_file_path', { path });
    assert.deepEqual(await env.app.invoke('watch_files', { paths: [path] }), { ok: true, value: null });
    await env.app.run(() => { window.__events.length = 0; });
    writeFileSync(path, '# Two\n');
    writeFileSync(path, '# Three\n');
    const events = await env.app.waitFor(() => window.__events.length > 0 && window.__events);
    await new Promise((r) => setTimeout(r, 400));
    assert.deepEqual(await env.app.run(() => window.__events), { ok: true, value: [['file-changed', path]] });
    assert.deepEqual(events, [['file-changed', path]]);
  });

  test('a recent document comes back as a single-use token', async () => {
    const path = join(env.user.docs, 'recent.md');
    writeFileSync(path, '# Recent\n');
    await env.app.invoke('grant_existing_file_path', { path });
    await env.app.invoke('record_recent', { path, displayName: 'recent.md', format: 'md' });
    const recent = await env.app.invoke('list_recent', { limit: null });
    assert.equal(recent.ok, true, JSON.stringify(recent));
    const entry = recent.value.find((e) => e.display_name === 'recent.md');
    assert.match(entry.path, /^known:[0-9a-f]{32}$/);
    assert.deepEqual(await env.app.invoke('grant_known_file_token', { token: entry.path }), { ok: true, value: path });
    assert.deepEqual(await env.app.invoke('grant_known_file_token', { token: entry.path }),
      { ok: false, error: 'unknown or already-used recent-file token' });
  });

  test('a second launch with a file opens it in the running window', async () => {
    const path = join(env.user.docs, 'second.md');
    writeFileSync(path, '# Second\n');
    await env.app.run(() => { window.__events.length = 0; });
    const second = secondLaunch(env.user, ['--flag', path]);
    assert.equal(second.status, 0, second.stderr);
    const events = await env.app.waitFor(() => window.__events.length > 0 && window.__events);
    assert.deepEqual(events, [['open-file', path]]);
    // A folder opens nothing and is reported to the launch.
    const folder = secondLaunch(env.user, [env.user.docs]);
    assert.equal(folder.status, 1);
    assert.match(folder.stderr, /cannot open/);
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(await env.app.run(() => window.__events.length), { ok: true, value: 1 });
  });
});

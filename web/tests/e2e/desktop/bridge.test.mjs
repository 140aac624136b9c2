// The bridge keeps its secret and its handler to itself: page script that
// hooks the built-ins the bridge might touch learns nothing it could use,
// and frames that post to every message handler they can see read nothing.
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { useVisibleApp } from './harness.mjs';

describe('the bridge against page script', () => {
  const env = useVisibleApp();

  test('hooks on Object.prototype steal nothing a sandboxed or opaque frame could use', async () => {
    const path = join(env.user.docs, 'private.txt');
    const content = 'PRIVATE CONTENT 7f3a\n';
    writeFileSync(path, content);
    const target = join(env.user.docs, 'written-by-frame.txt');
    assert.equal((await env.app.invoke('grant_existing_file_path', { path })).ok, true);

    const result = await env.app.run(async (path, target) => {
      // Everything the hooks see: objects JSON.stringify visits, values
      // stored or read under names a message might use, texts passed around.
      const seen = { objects: [], texts: [] };
      const keep = (value) => {
        if (typeof value === 'string') seen.texts.push(value);
        else if (value && typeof value === 'object') seen.objects.push(value);
      };
      Object.defineProperty(Object.prototype, 'toJSON', {
        configurable: true, get() { keep(this); return undefined; }, set(v) { keep(v); },
      });
      for (const name of ['secret', 'kind', 'name', 'args', 'id', 'detail']) {
        Object.defineProperty(Object.prototype, name, {
          configurable: true,
          get() { keep(this); return undefined; },
          set(v) { keep(this); keep(v); Object.defineProperty(this, name, { value: v, writable: true, enumerable: true, configurable: true }); },
        });
      }
      const wrap = (owner, key) => {
        const original = owner[key];
        if (typeof original !== 'function') return;
        owner[key] = function (...args) { args.forEach(keep); keep(this); return original.apply(this, args); };
      };
      wrap(JSON, 'stringify');
      wrap(JSON, 'parse');
      wrap(String.prototype, 'concat');
      wrap(Array.prototype, 'join');
      wrap(Promise.prototype, 'then');
      wrap(EventTarget.prototype, 'dispatchEvent');
      wrap(EventTarget.prototype, 'addEventListener');
      const handlers = window.webkit && window.webkit.messageHandlers;
      for (const name of ['paperlark', 'pkFrame']) {
        const port = handlers && handlers[name];
        if (port) wrap(port, 'postMessage');
      }

      // Ordinary use of the bridge while the hooks are in place: a command,
      // a failing command and a host event round trip.
      const own = await window.__PAPERLARK__.invoke('read_document', { path });
      await window.__PAPERLARK__.invoke('read_document', { path: '/nonexistent' }).catch(() => null);
      await window.__PAPERLARK__.invoke('set_window_collapsed', { collapsed: false });

      for (const name of ['toJSON', 'secret', 'kind', 'name', 'args', 'id', 'detail']) delete Object.prototype[name];

      // Candidate secrets: every string-valued field of a seen object and
      // every long word in a seen text.
      const candidates = new Set();
      const stolen = [];
      for (const object of seen.objects) {
        let keys = [];
        try { keys = Object.getOwnPropertyNames(object); } catch { continue; }
        for (const key of keys) {
          let value;
          try { value = object[key]; } catch { continue; }
          if (typeof value === 'string' && value.length >= 8 && value.length <= 256) candidates.add(value);
          if (key === 'secret') stolen.push(String(value));
        }
      }
      for (const text of seen.texts) {
        for (const word of text.match(/[A-Za-z0-9_-]{16,256}/g) || []) candidates.add(word);
      }

      // Both frames post every message to every handler they can see, with
      // each candidate secret and with none.
      const frameScript = (tag) => `<script>
        (async () => {
          const handlers = window.webkit && window.webkit.messageHandlers;
          const names = new Set(['paperlark', 'pkFrame']);
          try { for (const n in handlers) names.add(n); } catch (e) {}
          const secrets = ${JSON.stringify([...candidates, ''])};
          const outcomes = [];
          const reachable = [];
          for (const name of names) {
            const port = handlers && handlers[name];
            if (!port) continue;
            reachable.push(name);
            for (const secret of secrets) {
              for (const [command, args] of [
                ['read_document', { path: ${JSON.stringify(path)} }],
                ['write_document', { path: ${JSON.stringify(target)}, content: 'x' }],
              ]) {
                for (const message of [
                  JSON.stringify({ secret, kind: 'command', name: command, args }),
                  { secret, kind: 'command', name: command, args },
                ]) {
                  try { outcomes.push(JSON.stringify(await port.postMessage(message)) || 'no reply'); }
                  catch (e) { outcomes.push(String(e && e.message)); }
                }
              }
            }
          }
          parent.postMessage({ tag: ${JSON.stringify(tag)}, reachable, outcomes }, '*');
        })();
      <\/script>`;
      const frames = [];
      const srcdoc = document.createElement('iframe');
      srcdoc.setAttribute('sandbox', 'allow-scripts');
      srcdoc.srcdoc = frameScript('srcdoc');
      frames.push(srcdoc);
      const blob = document.createElement('iframe');
      blob.setAttribute('sandbox', 'allow-scripts');
      blob.src = URL.createObjectURL(new Blob([frameScript('blob')], { type: 'text/html' }));
      frames.push(blob);
      const replies = new Promise((resolve) => {
        const got = {};
        window.addEventListener('message', (e) => {
          if (!e.data || !e.data.tag) return;
          got[e.data.tag] = e.data;
          if (Object.keys(got).length === frames.length) resolve(got);
        });
      });
      frames.forEach((frame) => document.body.appendChild(frame));
      const got = await replies;
      frames.forEach((frame) => frame.remove());
      const pageSeesHandler = !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.paperlark);
      return { own: own.content, stolen, candidates: candidates.size, frames: got, pageSeesHandler };
    }, path, target);

    assert.ok(result.ok, JSON.stringify(result));
    const { own, stolen, frames, pageSeesHandler } = result.value;
    // The interface itself still reads the file with the hooks in place.
    assert.equal(own, content);
    for (const tag of ['srcdoc', 'blob']) {
      const frame = frames[tag];
      assert.ok(frame.outcomes.length > 0 || frame.reachable.length === 0, tag);
      for (const outcome of frame.outcomes) {
        assert.ok(!outcome.includes('PRIVATE CONTENT'), `${tag} read the granted file: ${outcome.slice(0, 200)}`);
      }
    }
    assert.equal(existsSync(target), false, 'a frame wrote a file');
    assert.deepEqual(stolen, [], 'page script saw an object holding the secret');
    // Not even the interface's own page script can post to the privileged handler.
    assert.equal(pageSeesHandler, false);
  });
});

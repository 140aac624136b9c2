// The two halves meet: the real window shows the interface, the page's
// bridge reaches the command dispatcher, and a second launch hands over to
// the running instance.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { App, makeUser, secondLaunch, startDisplay, stopDisplay } from './harness.mjs';

describe('host spine', () => {
  let user;
  let app;
  before(async () => {
    await startDisplay();
    user = makeUser();
    app = await App.launch(user);
  });
  after(async () => {
    await app?.quit();
    user?.cleanup();
    stopDisplay();
  });

  test('the window is shown on the first frame, not by the fallback timer', async () => {
    const state = await app.waitFor(async () => {
      const visible = await window.__PAPERLARK__.window.isVisible();
      return visible ? { at: performance.now() } : null;
    });
    assert.ok(state.at < 3500, `shown after ${state.at} ms`);
  });

  test('commands answer and bad calls get the platform texts', async () => {
    assert.deepEqual(await app.invoke('set_window_collapsed', { collapsed: true }), { ok: true, value: null });
    const cases = [
      ['no_such_command', {}, 'Command no_such_command not found'],
      ['Set_Window_Collapsed', { collapsed: true }, 'Command Set_Window_Collapsed not found'],
      ['set_window_collapsed', {}, 'command set_window_collapsed missing required key collapsed'],
      ['set_window_collapsed', { collapsed: 'yes' },
        'invalid args `collapsed` for command `set_window_collapsed`: invalid type: string "yes", expected a boolean'],
    ];
    for (const [name, args, error] of cases) {
      assert.deepEqual(await app.invoke(name, args), { ok: false, error }, name);
    }
  });

  test('a sandboxed frame cannot reach the host', async () => {
    const names = [
      'initial_open_path', 'open_file_dialog', 'save_file_dialog', 'grant_known_file_token',
      'grant_existing_file_path', 'revoke_path', 'read_document', 'write_document', 'write_document_base64',
      'file_fingerprint', 'read_relative_asset', 'read_relative_script', 'grant_relative_file', 'watch_file',
      'watch_files', 'open_external', 'reveal_in_file_explorer', 'edit_image_external', 'read_clipboard_content',
      'list_system_fonts', 'list_sibling_images', 'list_pinned', 'list_recent', 'is_pinned_path', 'toggle_pin',
      'record_recent', 'save_view_state', 'save_session', 'load_session', 'clear_session', 'open_devtools',
      'print_current_webview', 'set_window_collapsed',
    ];
    const target = `${user.docs}/written-by-frame.txt`;
    const result = await app.run(async (names, target) => {
      const frame = document.createElement('iframe');
      frame.setAttribute('sandbox', 'allow-scripts');
      frame.srcdoc = `<script>
        const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.paperlark;
        const names = ${JSON.stringify(names)};
        const args = { path: ${JSON.stringify(target)}, content: 'x', contentBase64: 'eA==', collapsed: true,
                       url: 'https://example.com', tabs: [], paths: [] };
        (async () => {
          const outcomes = [];
          for (const name of names) {
            for (const message of [
              JSON.stringify({ kind: 'command', name, args }),
              JSON.stringify({ secret: '', kind: 'command', name, args }),
              { kind: 'command', name, args },
            ]) {
              try { await port.postMessage(message); outcomes.push(name + ': answered'); }
              catch (e) { outcomes.push(String(e && e.message)); }
            }
          }
          for (const op of ['destroy', 'minimize']) {
            try { await port.postMessage(JSON.stringify({ kind: 'window', name: op })); outcomes.push(op + ': answered'); }
            catch (e) { outcomes.push(String(e && e.message)); }
          }
          parent.postMessage({ reachable: !!port, outcomes }, '*');
        })();
      <\/script>`;
      const reply = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data), { once: true }));
      document.body.appendChild(frame);
      const data = await reply;
      frame.remove();
      return data;
    }, names, target);
    assert.ok(result.ok, JSON.stringify(result));
    // The privileged handler lives in a script world of the top frame only:
    // other frames do not see it, so every post fails before reaching it.
    assert.equal(result.value.reachable, false);
    assert.equal(result.value.outcomes.length, names.length * 3 + 2);
    for (const outcome of result.value.outcomes) assert.doesNotMatch(outcome, /answered/);
    // Nothing was written, and the window is still there.
    const { existsSync } = await import('node:fs');
    assert.equal(existsSync(target), false);
    assert.equal((await app.run(() => window.__PAPERLARK__.window.isVisible())).value, true);
  });

  test('a second launch hands over to the running window and exits', async () => {
    const second = secondLaunch(user, ['--some-flag']);
    assert.equal(second.status, 0, second.stderr);
    assert.equal(second.stdout, '');
    // The first instance still answers.
    assert.deepEqual(await app.invoke('set_window_collapsed', { collapsed: false }), { ok: true, value: null });
  });

  test('the page may cancel a close request; otherwise the program ends', async () => {
    await app.run(async () => {
      window.__closeAsked = 0;
      window.__stopClose = await window.__PAPERLARK__.window.onCloseRequested((event) => {
        window.__closeAsked++;
        event.preventDefault();
      });
      await window.__PAPERLARK__.window.close();
    });
    await app.waitFor(() => window.__closeAsked === 1);
    assert.deepEqual(await app.run(() => window.__PAPERLARK__.window.isVisible()), { ok: true, value: true });

    await app.run(() => { window.__stopClose(); window.__PAPERLARK__.window.close(); });
    // Once the window is gone the driver can no longer reach the page.
    let status = null;
    for (let i = 0; i < 100; i++) {
      status = await app.run(() => 1).catch((e) => String(e));
      if (typeof status === 'string') break;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.equal(typeof status, 'string', 'the window is still open');
  });
});

// The real program shows the real interface: the themed start page, not a
// blank window, and the interface's wrappers reach the host.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { screenColourCount, useVisibleApp } from './harness.mjs';

describe('interface in the desktop window', () => {
  const env = useVisibleApp();

  test('the themed start page is painted', async () => {
    const state = await env.app.waitFor(() => {
      const start = document.querySelector('.pk-app:not([data-pk-start-frame]) .pk-start-title');
      if (!start) return null;
      const ink = getComputedStyle(document.documentElement).getPropertyValue('--pk-ink').trim()
        || getComputedStyle(document.body).backgroundColor;
      return { title: start.textContent, theme: document.documentElement.dataset.theme, ink, boot: !!document.getElementById('pk-boot') };
    });
    assert.equal(state.boot, false, 'the boot ring is gone');
    assert.ok(state.theme, 'a theme is applied');
    assert.ok(state.title.length > 0);
    // A blank window has one or two colours; the start page has text,
    // buttons and the sidebar.
    const colours = screenColourCount(process.env.PAPERLARK_SHOT ?? join(env.user.home, 'start.xwd'));
    assert.ok(colours > 50, `only ${colours} colours on screen`);
  });
});

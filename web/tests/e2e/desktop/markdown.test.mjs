// The reading view in the real web view: code is highlighted with the right
// tokens in WebKitGTK, whose regular expressions differ from Chromium's.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { useVisibleApp } from './harness.mjs';

describe('Markdown in the desktop window', () => {
  const env = useVisibleApp({
    files: (user) => {
      const path = join(user.docs, 'code.md');
      writeFileSync(path, '# Code\n\n```ts\n// a comment\nconst answer: number = 42;\n```\n');
      return [path];
    },
  });

  test('a TypeScript comment and keyword get their own colours', async () => {
    const tokens = await env.app.waitFor(() => {
      const spans = Array.from(document.querySelectorAll('#pk-main-content pre.shiki .line > span'));
      return spans.length > 2 && spans.map((s) => [s.textContent, getComputedStyle(s).color]);
    }, { timeout: 45000 });
    const colour = (text) => tokens.find(([t]) => t.trim() === text)?.[1];
    assert.equal(colour('// a comment'), 'rgb(106, 115, 125)');
    assert.equal(colour('const'), 'rgb(215, 58, 73)');
    assert.notEqual(colour('// a comment'), colour('const'));
  });
});

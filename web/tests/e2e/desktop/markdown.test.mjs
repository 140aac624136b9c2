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
      const prose = Array.from({ length: 300 }, (_, i) => `Paragraph ${i} of the text between the two blocks of code.`).join('\n\n');
      writeFileSync(path, `# Code\n\n\`\`\`ts\n// a comment\nconst answer: number = 42;\n\`\`\`\n\n${prose}\n\n\`\`\`python\ndef far():\n    return 2\n\`\`\`\n`);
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

  test('code that comes near once the idle highlighter has been ended still gets its colours', async () => {
    await env.app.waitFor(() => document.querySelector('#pk-main-content pre.shiki'), { timeout: 45000 });
    // Longer than the highlighter stays without a request (2 s): its worker has been ended.
    await new Promise((resolve) => setTimeout(resolve, 3500));
    const scrolled = await env.app.run(() => {
      let box = document.querySelector('#pk-main-content .pk-md-article');
      while (box && !(box.scrollHeight > box.clientHeight + 10 && getComputedStyle(box).overflowY !== 'visible')) box = box.parentElement;
      box.scrollTop = box.scrollHeight;
      return true;
    });
    assert.equal(scrolled.ok, true);
    const tokens = await env.app.waitFor(() => {
      const block = [...document.querySelectorAll('#pk-main-content .pk-md-code')].find((el) => el.textContent.includes('def far'));
      const spans = block ? Array.from(block.querySelectorAll('pre.shiki .line > span')) : [];
      return spans.length > 1 && spans.map((s) => [s.textContent, getComputedStyle(s).color]);
    }, { timeout: 30000 });
    assert.equal(tokens.find(([t]) => t.trim() === 'def')?.[1], 'rgb(215, 58, 73)');
  });
});

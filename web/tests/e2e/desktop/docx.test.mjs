// A Word document in the real program: opened from the command line, shown as pages, typed into
// and saved with Ctrl+S; pandoc reads the saved file with the typed word in it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { repoRoot, screenColourCount, useVisibleApp } from './harness.mjs';

const CONTROL = '\uE009';
const FIXTURE = join(repoRoot, 'web/tests/fixtures/docx/policy.docx');

describe('Word documents', () => {
  let file = null;
  const env = useVisibleApp({
    files: (user) => {
      file = join(user.docs, 'report.docx');
      copyFileSync(FIXTURE, file);
      return [file];
    },
  });

  test('typing a word and Ctrl+S write it into the package', async () => {
    await env.app.waitFor(() => document.querySelectorAll('#pk-main-content .layout-page').length > 1, { timeout: 60000 });
    await env.app.waitFor(() => document.querySelector('#pk-main-content .pk-we-doc')?.innerText.includes('Packaging notes'), { timeout: 30000 });
    if (process.env.PK_DOCX_SHOT) screenColourCount(process.env.PK_DOCX_SHOT);
    // The caret goes to the start of the paragraph that begins "This manual is free software".
    await env.app.run(() => {
      const doc = document.querySelector('#pk-main-content .pk-we-doc');
      const p = [...doc.querySelectorAll('p')].find((el) => el.textContent.startsWith('This manual is free software'));
      doc.focus();
      const range = document.createRange();
      range.setStart(p.firstChild.nodeType === 3 ? p.firstChild : p, 0);
      range.collapse(true);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await env.app.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'k', actions: [...'Lark '].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }]) }],
    });
    await env.app.waitFor(() => document.querySelector('.pk-open-row[data-pk-active][data-pk-dirty="true"]'), { timeout: 10000 });
    await env.app.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: 's' }, { type: 'keyUp', value: 's' }, { type: 'keyUp', value: CONTROL }] }],
    });
    await env.app.waitFor(() => document.body.innerText.includes('Saved report.docx'), { timeout: 15000 });
    const text = execFileSync('pandoc', ['-t', 'plain', '--wrap=none', file], { encoding: 'utf8' });
    assert.match(text, /Lark This manual is free software/);
    await env.app.waitFor(() => document.querySelector('.pk-open-row[data-pk-active]')?.getAttribute('data-pk-dirty') !== 'true', { timeout: 5000 });
  });
});

// Find in the real program: Ctrl+F on a Markdown file counts the words of a table and a code block
// but not hidden text, F3 and Shift+F3 step and bring the match into view, a text tab replaces, the
// scope "all tabs" steps from one document into the next, Escape closes the bar, and a PDF's text
// is searched in this web view too.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { useVisibleApp } from './harness.mjs';

const CONTROL = '\uE009';
const SHIFT = '\uE008';
const ESCAPE = '\uE00C';
const F3 = '\uE033';

const MANUAL = '/usr/share/doc/debmake-doc/debmake-doc.de.pdf';
const filler = Array.from({ length: 80 }, (_, i) => `Filler paragraph ${i + 1} says nothing worth finding.`).join('\n\n');
const NOTES = [
  '# Find notes',
  '',
  '| Name | Note |',
  '|---|---|',
  '| alpha | the zephyr row |',
  '',
  '```js',
  'const zephyr = 1;',
  '```',
  '',
  filler,
  '',
  'The last zephyr of the notes.',
  '',
].join('\n');

describe('find in the desktop window', () => {
  const paths = {};
  const env = useVisibleApp({
    files: (user) => {
      paths.notes = join(user.docs, 'notes.md');
      paths.other = join(user.docs, 'other.md');
      paths.todo = join(user.docs, 'todo.txt');
      writeFileSync(paths.notes, NOTES);
      writeFileSync(paths.other, '# Other\n\nOne more zephyr here.\n');
      writeFileSync(paths.todo, 'buy milk, buy bread, buy eggs\n');
      return [paths.notes, paths.other, paths.todo, MANUAL];
    },
  });

  const keys = (...values) =>
    env.app.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'k', actions: [...values.map((value) => ({ type: 'keyDown', value })), ...values.reverse().map((value) => ({ type: 'keyUp', value }))] }],
    });
  const element = async (selector) => Object.values(await env.app.command('POST', '/element', { using: 'css selector', value: selector }))[0];
  const click = async (selector) => env.app.command('POST', `/element/${await element(selector)}/click`, {});
  const counter = (expected) => env.app.waitFor((text) => document.querySelector('[data-pk-find-counter]')?.textContent === text, { timeout: 10000 }, expected);
  const activePath = async () => (await env.app.run(() => document.querySelector('#pk-main-content')?.getAttribute('data-pk-path'))).value;
  const activate = async (path) => {
    await env.app.run((p) => [...document.querySelectorAll('.pk-open-row')].find((r) => r.getAttribute('data-pk-path') === p).click(), path);
    await env.app.waitFor((p) => document.querySelector('#pk-main-content')?.getAttribute('data-pk-path') === p, {}, path);
  };
  const openFind = async (query) => {
    await keys(CONTROL, 'f');
    await env.app.waitFor(() => document.activeElement?.matches('[data-pk-find-bar] input[aria-label="Find text"]'));
    await env.app.command('POST', `/element/${await element('[data-pk-find-bar] input[aria-label="Find text"]')}/value`, { text: query });
  };
  const closeFind = async () => {
    await keys(ESCAPE);
    await env.app.waitFor(() => !document.querySelector('[data-pk-find-bar]'));
  };

  test('a Markdown file: a table cell and a code block count, hidden text does not; F3 brings the last match into view', async () => {
    await env.app.waitFor((p) => [...document.querySelectorAll('.pk-open-row')].some((r) => r.getAttribute('data-pk-path') === p), { timeout: 20000 }, paths.notes);
    await activate(paths.notes);
    await env.app.waitFor(() => document.querySelector('#pk-main-content .pk-md-article table') && document.querySelector('#pk-main-content .pk-md-article pre'), { timeout: 20000 });
    // Text a page hides (as a style rule would) is not searched.
    await env.app.run(() => {
      const hidden = document.createElement('p');
      hidden.style.display = 'none';
      hidden.textContent = 'a hidden zephyr';
      document.querySelector('#pk-main-content .pk-md-article').append(hidden);
    });
    await openFind('zephyr');
    await counter('1 / 3');
    // The reading view alone: the bar floats over the content.
    assert.equal((await env.app.run(() => !!document.querySelector('.pk-find-floating [data-pk-find-bar]'))).value, true);
    const lastInView = () => {
      const scroller = document.querySelector('#pk-main-content [data-document-scroll]') ?? document.querySelector('#pk-main-content');
      const last = [...document.querySelectorAll('#pk-main-content .pk-md-article p')].find((p) => p.textContent.startsWith('The last zephyr'));
      const a = last.getBoundingClientRect();
      const b = scroller.getBoundingClientRect();
      return a.top >= b.top && a.bottom <= b.bottom;
    };
    assert.equal((await env.app.run(lastInView)).value, false);
    await keys(F3);
    await counter('2 / 3');
    await keys(F3);
    await counter('3 / 3');
    assert.equal(await env.app.waitFor(lastInView), true);
    await keys(SHIFT, F3);
    await counter('2 / 3');
    await closeFind();
  });

  test('a text tab: the bar sits above the text and replaces one match, then all', async () => {
    await activate(paths.todo);
    await env.app.waitFor(() => document.querySelector('#pk-main-content .cm-content'));
    await click('#pk-main-content .cm-content');
    await openFind('buy');
    await counter('1 / 3');
    assert.equal((await env.app.run(() => !!document.querySelector('#pk-main-content .pk-editor-find [data-pk-find-bar]'))).value, true);
    await click('[data-pk-find-bar] button[aria-label="Show replace field"]');
    await env.app.command('POST', `/element/${await element('[data-pk-find-bar] input[aria-label="Replace with"]')}/value`, { text: 'get' });
    await click('[data-pk-find-bar] button[title="Replace current match"]');
    await counter('1 / 2');
    await click('[data-pk-find-bar] button[title="Replace all matches"]');
    await counter('0 / 0');
    const text = await env.app.run(() => [...document.querySelectorAll('#pk-main-content .cm-line')].map((l) => l.textContent).join('\n'));
    assert.equal(text.value.trim(), 'get milk, get bread, get eggs');
    await closeFind();
  });

  test('all tabs: the counter covers every document and stepping past the last match of one opens the next', async () => {
    // Only tabs shown once have a view, and so a provider, to search.
    await activate(paths.other);
    await env.app.waitFor(() => document.querySelector('#pk-main-content .pk-md-article p'));
    await activate(paths.notes);
    await openFind('zephyr');
    await counter('1 / 3');
    await click('[data-pk-find-bar] button[aria-label="Search this tab only"]');
    await counter('1 / 4');
    assert.equal(await activePath(), paths.notes);
    await keys(F3);
    await counter('2 / 4');
    await keys(F3);
    await counter('3 / 4');
    assert.equal(await activePath(), paths.notes);
    await keys(F3);
    await counter('4 / 4');
    assert.equal(await activePath(), paths.other);
    await keys(F3);
    await counter('1 / 4');
    assert.equal(await activePath(), paths.notes);
    await closeFind();
    // Closing leaves no marks in any tab.
    assert.equal((await env.app.run(() => !globalThis.CSS?.highlights || (!CSS.highlights.has('search-match') && !CSS.highlights.has('search-match-active')))).value, true);
  });

  test('a PDF: the viewer places the bar and its pages are searched', async () => {
    await activate(MANUAL);
    await env.app.waitFor(() => document.querySelector('#pk-main-content .pk-pdf-page[data-page="1"] .textLayer'), { timeout: 30000 });
    await openFind('Debian');
    const shown = await env.app.waitFor(() => /^1 \/ [1-9]\d*$/.test(document.querySelector('[data-pk-find-counter]')?.textContent ?? '') && document.querySelector('[data-pk-find-counter]').textContent, { timeout: 30000 });
    assert.ok(Number(shown.split(' / ')[1]) > 100, shown);
    assert.equal((await env.app.run(() => !!document.querySelector('#pk-main-content .pk-pdf-find [data-pk-find-bar]'))).value, true);
    await closeFind();
  });
});

import { readFileSync } from 'node:fs';
import { expect, it } from 'vitest';
import { startLooks, uncoveredText } from '../../build/startLooks';
import { startLook } from '../../src/boot/bootFrame';
import { parseStoredSettings } from '../../src/model/settings/settings';

const current = (fields: Record<string, unknown>) =>
  JSON.stringify({ brandDefaultMigrated: true, appFontDefaultMigrated: true, ...fields });

// The boot script names a look only when it is the one the settings will load: a look that
// differed would flash when the application takes over.
it.each([
  ['nothing stored', null, true],
  ['unreadable JSON', '{oops', true],
  ['not an object', '[1,2]', true],
  ['a preset theme and font', current({ themeId: 'obsidian-iris', fontFamily: 'geist' }), true],
  ['the automatic theme', current({ themeId: 'auto', fontFamily: 'spline-sans-mono' }), true],
  ['no theme stored', current({ fontFamily: 'newsreader' }), true],
  ['the old copper default, still to migrate', '{"themeId":"ink-copper"}', false],
  ['a font still to migrate', current({ fontFamily: 'source-serif' }), false],
  ['no font stored', current({ themeId: 'slate-amber' }), false],
  ['a typed font family', current({ fontFamily: 'Georgia' }), false],
  ['a custom accent', current({ fontFamily: 'inter', customSecondary: 'rgb(1, 2, 3)' }), false],
  ['an unknown theme', current({ themeId: 'neon', fontFamily: 'inter' }), false],
  ['a theme that is not text', current({ themeId: 7, fontFamily: 'inter' }), false],
])('%s', (_, raw, named) => {
  const look = startLook(raw, startLooks());
  const settings = parseStoredSettings(raw);
  expect(look).toEqual(named ? { theme: settings.themeId, font: settings.fontFamily } : null);
});

// The start frame names a shipped face alone; the build refuses a frame text that face does not
// cover, and a family the stylesheet does not ship covers nothing.
it.each([
  ['Spline Sans Mono', 'Open a document to read. \u2026 \u00e9', []],
  ['Spline Sans Mono', 'Next \u2192 \u0142', ['\u2192', '\u0142']],
  ['Inter', '\u2318K', ['\u2318']],
  ['Sentient', 'a', ['a']],
])('%s covers the start text %j except %j', (family, text, missing) => {
  expect(uncoveredText(text, family, readFileSync('src/styles/fonts.css', 'utf8'))).toEqual(missing);
});

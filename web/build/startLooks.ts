/// The boot rules of the stylesheet. For every preset theme and interface font, the custom
/// properties the settings would apply, keyed by the ids the boot script names on the root
/// element; they come from the same functions the settings use, so the pre-rendered start frame
/// is painted in exactly the colours the application then applies. And the rules that show, of
/// the pre-rendered frame's variants, the one the page will render.
import { BOOT_ATTR, FRAME_MARK, HOST_TOKEN, RAIL_TOKEN, VARIANT_MARK, WIDTH_PROPERTY, type StartLooks } from '../src/boot/bootFrame';
import { themeProperties } from '../src/model/settings/applyTheme';
import { fontStack, INTERFACE_FONTS, type InterfaceFont } from '../src/model/settings/fonts';
import { DEFAULT_SETTINGS, SETTINGS_KEY } from '../src/model/settings/settings';
import { AUTO_THEME_ID, resolveTheme, THEMES, type Theme } from '../src/model/settings/themes';
import { DEFAULT_WIDTH, NARROW_QUERY } from '../src/views/sidebar/logic';

export function startLooks(): StartLooks {
  const looks = {
    settingsKey: SETTINGS_KEY,
    themes: [...THEMES.map((theme) => theme.id), AUTO_THEME_ID],
    // Stored settings naming this font are moved to another one when they load.
    fonts: INTERFACE_FONTS.map((font) => font.id).filter((id) => id !== 'source-serif'),
    theme: DEFAULT_SETTINGS.themeId,
    font: DEFAULT_SETTINGS.fontFamily,
  };
  // The boot rules tell a theme from a font, and both from the layout words, by the word alone.
  const words = [...looks.themes, ...looks.fonts, RAIL_TOKEN, HOST_TOKEN];
  const shared = words.filter((word, index) => words.indexOf(word) !== index);
  if (shared.length > 0) throw new Error(`boot look words overlap: ${shared.join(', ')}`);
  return looks;
}

/** The theme's colours only: sizes and the document font do not show in the start frame. */
function colourRule(selector: string, theme: Theme): string {
  const props = themeProperties(theme, { ...DEFAULT_SETTINGS })
    .filter(([name]) => !/^--(app|doc|source)-/.test(name))
    .map(([name, value]) => `${name}: ${value};`);
  return `${selector} { ${props.join(' ')} color-scheme: ${theme.mode}; }`;
}

/** The unicode ranges of the main subset `fontFaces` declares for `family`, if it ships one. */
function mainSubset(family: string, fontFaces: string): [number, number][] | null {
  const face = [...fontFaces.matchAll(/@font-face\s*{([^}]*)}/g)]
    .map((match) => match[1])
    .find((body) => body.includes(`'${family}'`) && !/-Ext\.woff2/.test(body));
  const range = face && /unicode-range:\s*([^;]+);/.exec(face)?.[1];
  if (!range) return null;
  return range.split(',').map((part) => {
    const [from, to = from] = part.trim().replace(/^U\+/i, '').split('-');
    return [parseInt(from, 16), parseInt(to, 16)];
  });
}

/**
 * The start frame's font. A font the interface ships is named alone, without the stack's system
 * fallbacks: the frame's text is fixed at build time and its face covers every character of it
 * (`uncoveredText` checks that), and a generic family in the stack makes the engine resolve it
 * and ask for its render settings, size by size, while it first lays out the frame: some 10 ms
 * of a cold start spent on fonts that draw nothing. Once the application runs, the settings set
 * the whole stack; the text is drawn in the same face either way.
 */
function startFont(font: InterfaceFont, fontFaces: string): string {
  return mainSubset(font.family, fontFaces) ? `'${font.family}'` : fontStack(font.id);
}

/**
 * The characters of `text` that the main subset of `family`, as the stylesheet `fontFaces`
 * declares its faces, does not cover (all of them for a family it does not ship).
 */
export function uncoveredText(text: string, family: string, fontFaces: string): string[] {
  const spans = mainSubset(family, fontFaces) ?? [];
  const covered = (char: string) => spans.some(([from, to]) => char.codePointAt(0)! >= from && char.codePointAt(0)! <= to);
  return [...new Set(text)].filter((char) => !covered(char));
}

/** The families of the interface fonts whose files `fontFaces` declares. */
export function shippedFamilies(fontFaces: string): string[] {
  return INTERFACE_FONTS.map((font) => font.family).filter((family) => mainSubset(family, fontFaces));
}

/** The boot rules; `fontFaces` is the text of the stylesheet that declares the shipped fonts. */
export function startLooksCss(fontFaces: string): string {
  const look = (word: string) => `:root[${BOOT_ATTR}~="${word}"]`;
  const frame = `[${FRAME_MARK}]`;
  const variant = (kind: string) => `${frame} [${VARIANT_MARK}="${kind}"]`;
  const rules = THEMES.map((preset) => colourRule(look(preset.id), preset));
  rules.push(colourRule(look(AUTO_THEME_ID), resolveTheme(AUTO_THEME_ID, false)));
  rules.push(`@media (prefers-color-scheme: dark) { ${colourRule(look(AUTO_THEME_ID), resolveTheme(AUTO_THEME_ID, true))} }`);
  for (const font of INTERFACE_FONTS) rules.push(`${look(font.id)} { --app-font: ${startFont(font, fontFaces)}; }`);
  rules.push(
    // Until the boot script names a look the frame can be painted in exactly, the ring shows.
    `:root:not([${BOOT_ATTR}]) ${frame} { display: none; }`,
    `:root[${BOOT_ATTR}] #pk-boot:has(~ ${frame}) { display: none; }`,
    `:root:not(${look(HOST_TOKEN)}) ${variant('host')}, ${look(HOST_TOKEN)} ${variant('browser')} { display: none; }`,
    `${variant('panel')} { width: var(${WIDTH_PROPERTY}, ${DEFAULT_WIDTH}px) !important; }`,
    `${look(RAIL_TOKEN)} ${variant('panel')}, :root:not(${look(RAIL_TOKEN)}) ${variant('rail')} { display: none; }`,
    `@media ${NARROW_QUERY} { ${variant('panel')}, ${variant('rail')} { display: none; } }`,
    `@media not ${NARROW_QUERY} { ${variant('narrow')} { display: none; } }`,
  );
  return `${rules.join('\n')}\n`;
}

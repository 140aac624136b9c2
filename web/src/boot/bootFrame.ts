/// The start frame's names, shared by the boot script, the application module, the build that
/// pre-renders the frame and the tests.
///
/// The host page's #root holds, after the ring, the start frame the build rendered, with its
/// variants side by side (the `VARIANT_MARK` values): the sidebar as a panel, as a rail and as the
/// rail of a narrow window (panel, rail, narrow), and the title bar's end with and without the
/// window buttons (host, browser). The boot script, run in the page's head, tells the stylesheet
/// which to show by an attribute on the root element, and the stylesheet's boot rules paint the
/// frame in the stored theme and font. Until the boot script has named a look, the frame stays
/// hidden and the ring shows.

/** Marks the pre-rendered frame (the live one, rendered by the application, has no mark). */
export const FRAME_MARK = 'data-pk-start-frame';
/** On each of the frame's variants: panel, rail, narrow (sidebars), host, browser (title bar ends). */
export const VARIANT_MARK = 'data-pk-start-variant';
/**
 * On the root element, set only when the boot rules can paint the stored look exactly: the
 * theme's id and the interface font's id, then `rail` when the sidebar was left collapsed to its
 * rail and `host` in the desktop app (whose title bar has window buttons), separated by spaces.
 */
export const BOOT_ATTR = 'data-pk-boot';
export const RAIL_TOKEN = 'rail';
export const HOST_TOKEN = 'host';
/** On the root element: the stored width of the sidebar panel. */
export const WIDTH_PROPERTY = '--pk-boot-sidebar-width';
/**
 * On the root element: the index, among the frame's shown controls, of the first one clicked
 * before the application ran; the application replays the click on its own control.
 */
export const CLICK_ATTR = 'data-pk-boot-click';
/** On the boot script's tag: the StartLooks, as JSON. */
export const LOOKS_ATTR = 'data-pk-looks';

/** The controls a click can be held for. */
export const CONTROLS = 'button, a[href]';

/** The controls in order, as shown (the frame's hidden variants do not count). */
export function shownControls(within: Element): HTMLElement[] {
  return [...within.querySelectorAll<HTMLElement>(CONTROLS)].filter((control) => control.getClientRects().length > 0);
}

/**
 * The settings key; the themes (with `auto`) and interface fonts that the stylesheet has boot
 * rules for and that stored settings name as they are, without a migration; the defaults.
 */
export interface StartLooks {
  settingsKey: string;
  themes: string[];
  fonts: string[];
  theme: string;
  font: string;
}

/**
 * The theme and font that stored settings show, when the boot rules can paint them exactly:
 * no settings yet, or settings of the current version with a listed theme and font and no
 * custom accents. Anything else (custom colours, a typed font family, settings still to
 * migrate) gives null, and the ring stays until the application paints.
 */
export function startLook(raw: string | null, looks: StartLooks): { theme: string; font: string } | null {
  const defaults = { theme: looks.theme, font: looks.font };
  let settings;
  try {
    settings = raw == null ? null : JSON.parse(raw);
  } catch {
    return defaults;
  }
  if (settings === null || typeof settings !== 'object' || Array.isArray(settings)) return defaults;
  const theme = 'themeId' in settings ? settings.themeId : looks.theme;
  const font = settings.fontFamily;
  const exact =
    settings.brandDefaultMigrated === true &&
    settings.appFontDefaultMigrated === true &&
    !settings.customPrimary &&
    !settings.customSecondary &&
    looks.themes.includes(theme) &&
    looks.fonts.includes(font);
  return exact ? { theme, font } : null;
}

/// The boot script, run as a classic script in the host page's head, before the application
/// module. It paints the last theme's background so that a cold start does not flash white;
/// names the look (stored theme and font, sidebar layout, desktop or browser) in which the
/// stylesheet shows the start frame the build pre-rendered, so that the interface is painted
/// before its script has run; and asks the host to show the (hidden) main window on the next
/// frame.
import { hostWindow } from '../host/bridge';
import { LAST_INK_KEY } from '../model/settings/applyTheme';
import { KEEP_OPEN_KEY, parseWidth, WIDTH_KEY } from '../views/sidebar/logic';
import {
  CLICK_ATTR,
  CONTROLS,
  BOOT_ATTR,
  FRAME_MARK,
  HOST_TOKEN,
  LOOKS_ATTR,
  RAIL_TOKEN,
  shownControls,
  startLook,
  WIDTH_PROPERTY,
  type StartLooks,
} from './bootFrame';

function stored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** A sidebar key, falling back to its legacy name as the sidebar does. */
function sidebarValue(key: string): string | null {
  return stored(key) ?? stored(key.replace(/^pk\./, 'lq.'));
}

const html = document.documentElement;

try {
  const ink = stored(LAST_INK_KEY) || stored('lq.lastInk');
  if (ink) html.style.setProperty('--pk-boot-bg', ink);
} catch {
  /* keep the default background */
}

try {
  // The build writes onto this script's tag which looks the stylesheet can paint.
  const looks = JSON.parse(document.currentScript?.getAttribute(LOOKS_ATTR) ?? 'null') as StartLooks | null;
  const look = looks && startLook(stored(looks.settingsKey), looks);
  if (look) {
    const rail = sidebarValue(KEEP_OPEN_KEY) === '0' ? ` ${RAIL_TOKEN}` : '';
    html.setAttribute(BOOT_ATTR, `${look.theme} ${look.font}${rail}${'__PAPERLARK__' in window ? ` ${HOST_TOKEN}` : ''}`);
    html.style.setProperty(WIDTH_PROPERTY, `${parseWidth(sidebarValue(WIDTH_KEY))}px`);
    // The first click on a control of the start frame before the application runs is kept for
    // the application to replay; once the frame is gone the listener removes itself.
    const hold = (event: Event) => {
      const frame = document.querySelector(`[${FRAME_MARK}]`);
      if (!frame) return document.removeEventListener('click', hold, true);
      const control = (event.target as Element).closest?.(CONTROLS);
      if (!control || !frame.contains(control)) return;
      event.preventDefault();
      if (!html.hasAttribute(CLICK_ATTR)) html.setAttribute(CLICK_ATTR, `${shownControls(frame).indexOf(control as HTMLElement)}`);
    };
    document.addEventListener('click', hold, true);
  }
} catch {
  /* the ring stays until the application paints */
}

try {
  const bridge = window.__PAPERLARK__;
  if (bridge && typeof bridge.invoke === 'function') {
    window.requestAnimationFrame(() => {
      try {
        Promise.resolve(hostWindow.show()).catch(() => {});
      } catch {
        /* the application shows the window after its first render */
      }
    });
  }
} catch {
  /* ignored */
}

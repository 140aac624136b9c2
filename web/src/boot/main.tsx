/// The application module. It carries the stylesheet of the whole start frame and loads the
/// interface itself (mainApp) separately. When the page shows the pre-rendered start frame, the
/// interface is evaluated and mounted only after that frame has painted, so its long first task
/// never holds back the first paint; a click the boot script held meanwhile is replayed on the
/// live control.
import '../styles/app.css';
import '../views/frame/frame.css';
import '../views/sidebar/sidebar.css';
import 'virtual:pk-start-looks.css';
import { BOOT_ATTR, CLICK_ATTR, FRAME_MARK, shownControls, WIDTH_PROPERTY } from './bootFrame';
import { askEarlyPath } from '../host/earlyPath';
import { isHost } from '../host/mode';

/** The longest wait for the start frame's paint (frames may not come, as in a hidden page). */
const PAINT_WAIT_MS = 500;

const html = document.documentElement;
const root = document.getElementById('root')!;
const frame = html.hasAttribute(BOOT_ATTR) ? root.querySelector(`[${FRAME_MARK}]`) : null;
let started = false;
const start = () => {
  if (started) return;
  started = true;
  // A file handed to the program at launch is asked for now, and its view loads while the
  // interface mounts.
  const early = isHost() ? askEarlyPath() : null;
  void import('./mainApp').then((app) => {
    if (early) app.loadEarlyView(early);
    app.mountApp(root);
    // The theme is on the root element's own style now; the boot rules are spent. A held click
    // goes to the same control of the live frame, which takes the focus as a clicked one does.
    const clicked = html.getAttribute(CLICK_ATTR);
    html.removeAttribute(BOOT_ATTR);
    html.removeAttribute(CLICK_ATTR);
    html.style.removeProperty(WIDTH_PROPERTY);
    const control = clicked ? shownControls(root)[Number(clicked)] : undefined;
    control?.focus();
    control?.click();
  });
};
if (frame) {
  requestAnimationFrame(() => requestAnimationFrame(start));
  setTimeout(start, PAINT_WAIT_MS);
} else {
  start();
}

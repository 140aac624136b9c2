// Renders the start frame in jsdom, in a process of its own so that the DOM globals React needs
// never leak into the build. Prints as JSON: `frame`, the start frame with its variants (three
// sidebars: panel, rail, rail of a narrow window; the title bar's end with and without window
// buttons) for the stylesheet to choose from (see src/boot/bootFrame.ts); and `looks` and `css`, the
// boot rules of the stylesheet.
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { JSDOM } from 'jsdom';

const bundle = process.argv[2];
const dom = new JSDOM('<!doctype html><html><body><div id="root"></div></body></html>', {
  url: 'http://127.0.0.1/',
  pretendToBeVisual: true,
});
const { window } = dom;
for (const key of Object.getOwnPropertyNames(window)) {
  if (key in globalThis) continue;
  try {
    globalThis[key] = window[key];
  } catch {
    /* a getter that only works on the window itself */
  }
}
globalThis.window = window;
globalThis.document = window.document;

const { renderStartFrame, startLooks, startLooksCss, uncoveredText, shippedFamilies, FRAME_MARK, VARIANT_MARK, NARROW_QUERY, KEEP_OPEN_KEY } = await import(
  pathToFileURL(bundle).href
);

// A host bridge whose calls never answer: the frame is what the page shows before any does.
const pending = () => new Promise(() => {});
window.__PAPERLARK__ = {
  invoke: pending,
  listen: pending,
  streamUrl: (token) => `paperlark-stream://localhost/${token}`,
  window: new Proxy({}, { get: () => pending }),
};

// Media queries answer as a wide window would; for the narrow rail the narrow query matches.
let narrow = false;
window.matchMedia = (query) => ({
  media: query,
  matches: narrow && query === NARROW_QUERY,
  addEventListener() {},
  removeEventListener() {},
});

const problems = [];
const fontFaces = readFileSync('src/styles/fonts.css', 'utf8');
for (const level of ['error', 'warn']) {
  console[level] = (...args) => problems.push(args.map(String).join(' '));
}

function render(storage, narrowWindow = false) {
  narrow = narrowWindow;
  window.localStorage.clear();
  for (const [key, value] of Object.entries(storage)) window.localStorage.setItem(key, value);
  const container = window.document.getElementById('root');
  return renderStartFrame(container);
}

// The frame with its panel; beside the panel the two rails, and beside the title bar's right-hand
// part with the window buttons the same part as a browser shows it. Each variant is marked.
const parsed = (html) => {
  const holder = window.document.createElement('template');
  holder.innerHTML = html;
  return holder.content;
};
const bridge = window.__PAPERLARK__;
const frame = parsed(render({}));
const rail = parsed(render({ [KEEP_OPEN_KEY]: '0' })).querySelector('aside[data-pk-sidebar="rail"]');
const narrowRail = parsed(render({}, true)).querySelector('aside[data-pk-sidebar="rail"]');
delete window.__PAPERLARK__;
const browserTitle = parsed(render({})).querySelector('.pk-titlebar-right');
window.__PAPERLARK__ = bridge;

const app = frame.querySelector('.pk-app');
const panel = frame.querySelector('aside[data-pk-sidebar="panel"]');
const hostTitle = frame.querySelector('.pk-titlebar-right');
if (!app || !panel || !rail || !narrowRail || !hostTitle?.querySelector('.pk-window-buttons') || !browserTitle) {
  problems.push('the start frame lacks a sidebar or a title bar variant');
} else {
  app.setAttribute(FRAME_MARK, '');
  // Not displayed until the stylesheet has loaded, whose rule for .pk-app overrides `hidden`: the
  // frame is never shown unstyled, whatever an engine paints while the stylesheet is on its way.
  app.setAttribute('hidden', '');
  for (const [element, mark] of [
    [panel, 'panel'],
    [rail, 'rail'],
    [narrowRail, 'narrow'],
    [hostTitle, 'host'],
    [browserTitle, 'browser'],
  ]) {
    element.setAttribute(VARIANT_MARK, mark);
  }
  panel.after(rail, narrowRail);
  hostTitle.after(browserTitle);
  // The frame names a shipped font without fallbacks (see startLooks.ts): its text must be
  // covered by the face the page loads.
  for (const family of shippedFamilies(fontFaces)) {
    const missing = uncoveredText(app.textContent, family, fontFaces);
    if (missing.length > 0) problems.push(`the start frame's text has characters ${family} does not ship: ${missing.join(' ')}`);
  }
}

if (problems.length > 0) {
  process.stderr.write(`start frame pre-render failed:\n${problems.join('\n')}\n`);
  process.exit(1);
}
process.stdout.write(JSON.stringify({ frame: app.outerHTML, looks: startLooks(), css: startLooksCss(fontFaces) }));
window.close();
process.exit(0);

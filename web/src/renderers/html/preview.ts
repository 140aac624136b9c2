/// The two preview documents of a page, built as complete texts for a frame's inline source:
/// the static one (sanitised, no scripts at all) and the interactive one (the page's own local
/// scripts inlined, a policy, and the frame runtime).
import DOMPurify from 'dompurify';
import { AssetBudget, hostReader, inlineInto, parseDocument, serialize, type AssetReader } from './inline';
import { isRelativeReference, withoutQuery } from './references';
import { runtimeScript } from './runtime';

export const STATIC_POLICY =
  "default-src 'none'; img-src data: blob:; media-src data: blob:; style-src 'unsafe-inline'; font-src data:; base-uri 'none'; form-action 'none'";
export const INTERACTIVE_POLICY =
  "default-src 'none'; script-src 'unsafe-inline' blob: http: https:; style-src 'unsafe-inline' http: https:; img-src data: blob: http: https:; font-src data: http: https:; media-src data: blob: http: https:; connect-src http: https:; base-uri 'none'; form-action 'none'";
const VIEWPORT = 'width=device-width, initial-scale=1';

export interface ThemeColours {
  line: string;
  copper: string;
  panel: string;
  paper: string;
  ink: string;
}

const DEFAULTS: ThemeColours = { line: '#3a372f', copper: '#c46a3d', panel: '#161513', paper: '#faf8f4', ink: '#f7f4ee' };

/** The interface's colours at the time of a build (the defaults where a property is unset). */
export function themeColours(root: Element | null = typeof document === 'undefined' ? null : document.documentElement): ThemeColours {
  if (!root || typeof getComputedStyle === 'undefined') return DEFAULTS;
  const style = getComputedStyle(root);
  const read = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  return {
    line: read('--line', DEFAULTS.line),
    copper: read('--copper', DEFAULTS.copper),
    panel: read('--panel', DEFAULTS.panel),
    paper: read('--paper', DEFAULTS.paper),
    ink: read('--ink', DEFAULTS.ink),
  };
}

export function scrollbarStyle(c: ThemeColours): string {
  return (
    `html{scrollbar-width:thin;scrollbar-color:${c.line} ${c.panel}}` +
    `::-webkit-scrollbar{width:10px;height:10px}::-webkit-scrollbar-track{background:${c.panel}}` +
    `::-webkit-scrollbar-thumb{background:${c.line};border-radius:8px;border:2px solid ${c.panel};background-clip:content-box}` +
    `::-webkit-scrollbar-thumb:hover{background:${c.copper};background-clip:content-box}::-webkit-scrollbar-corner{background:${c.panel}}`
  );
}

export function blankPreviewPage(colours: ThemeColours = themeColours()): string {
  return `<!doctype html><html><head><meta name="viewport" content="${VIEWPORT}"></head><body style="margin:0;min-height:100vh;background:${colours.ink}"></body></html>`;
}

const hasViewport = (html: string) => /<meta[^>]+name\s*=\s*["']?viewport/i.test(html);

export async function buildStaticPreview(
  html: string,
  pagePath: string | null,
  rootPath: string | null,
  reader: AssetReader = hostReader,
  colours: ThemeColours = themeColours(),
): Promise<string> {
  let inlined = html;
  if (pagePath) {
    const doc = parseDocument(html);
    await inlineInto(doc, new AssetBudget(reader, pagePath, rootPath));
    inlined = serialize(doc);
  }
  const clean = DOMPurify.sanitize(inlined, {
    WHOLE_DOCUMENT: true,
    FORBID_TAGS: ['script', 'iframe', 'object', 'embed', 'form'],
    FORBID_ATTR: ['onerror', 'onload', 'onclick'],
  }) as string;
  const prefix =
    `<meta http-equiv="Content-Security-Policy" content="${STATIC_POLICY}">` +
    (hasViewport(clean) ? '' : `<meta name="viewport" content="${VIEWPORT}">`) +
    `<style>.pk-find-span{background:color-mix(in srgb, ${colours.copper} 40%, transparent);border-radius:2px}` +
    `.pk-find-span-active{background:${colours.copper};color:${colours.paper};border-radius:2px}</style>` +
    `<style>${scrollbarStyle(colours)}</style>`;
  const at = clean.indexOf('<head>');
  if (at >= 0) return clean.slice(0, at + 6) + prefix + clean.slice(at + 6);
  return prefix + clean;
}

const CLASSIC_TYPES = new Set(['', 'text/javascript', 'application/javascript', 'application/ecmascript', 'text/ecmascript']);

function blockedScript(doc: Document, reason: string): HTMLScriptElement {
  const script = doc.createElement('script');
  script.setAttribute('data-pk-blocked-script', reason);
  return script;
}

export interface InteractiveOptions {
  fragment?: string | null;
  scrollY?: number;
  reader?: AssetReader;
  colours?: ThemeColours;
}

export async function buildInteractivePreview(
  html: string,
  pagePath: string | null,
  sessionId: string,
  rootPath: string | null,
  { fragment = null, scrollY = 0, reader = hostReader, colours = themeColours() }: InteractiveOptions = {},
): Promise<string> {
  const doc = parseDocument(html);
  const budget = pagePath ? new AssetBudget(reader, pagePath, rootPath) : null;
  if (budget) await inlineInto(doc, budget);
  for (const meta of Array.from(doc.querySelectorAll('meta[http-equiv]'))) {
    if ((meta.getAttribute('http-equiv') ?? '').trim().toLowerCase() === 'refresh') meta.remove();
  }
  for (const script of Array.from(doc.querySelectorAll('script[src]'))) {
    const src = script.getAttribute('src')!;
    const type = (script.getAttribute('type') ?? '').trim().toLowerCase();
    if (isRelativeReference(src) && CLASSIC_TYPES.has(type)) {
      const text = budget ? await budget.script(withoutQuery(src)) : null;
      if (text === undefined) continue; // the budget is spent: the reference stays (and the policy blocks it)
      if (text === null) {
        script.replaceWith(blockedScript(doc, 'unreadable source'));
        continue;
      }
      const inline = doc.createElement('script');
      for (const attr of Array.from(script.attributes)) if (attr.name !== 'src') inline.setAttribute(attr.name, attr.value);
      inline.setAttribute('data-pk-inlined-script', src);
      inline.textContent = text;
      script.replaceWith(inline);
    } else if (/^(https?:)?\/\//i.test(src.trim())) {
      // Scripts from the network stay: the policy lets them load.
    } else {
      script.replaceWith(blockedScript(doc, 'blocked source'));
    }
  }
  let head = doc.head;
  if (!head) {
    head = doc.createElement('head');
    doc.documentElement.insertBefore(head, doc.body);
  }
  const viewport = Array.from(head.querySelectorAll('meta[name]')).some((m) => m.getAttribute('name')!.toLowerCase() === 'viewport');
  if (!viewport) {
    const meta = doc.createElement('meta');
    meta.setAttribute('name', 'viewport');
    meta.setAttribute('content', VIEWPORT);
    head.insertBefore(meta, head.firstChild);
  }
  const policy = doc.createElement('meta');
  policy.setAttribute('http-equiv', 'Content-Security-Policy');
  policy.setAttribute('content', INTERACTIVE_POLICY);
  const highlights = doc.createElement('style');
  highlights.textContent =
    `.search-match{background:color-mix(in srgb, ${colours.copper} 40%, transparent)}` +
    `.search-match-active{background:${colours.copper};color:${colours.paper}}`;
  const scrollbars = doc.createElement('style');
  scrollbars.textContent = scrollbarStyle(colours);
  head.insertBefore(scrollbars, head.firstChild);
  head.insertBefore(highlights, scrollbars);
  head.insertBefore(policy, highlights);

  const body = doc.body ?? doc.documentElement.appendChild(doc.createElement('body'));
  const runtime = doc.createElement('script');
  runtime.setAttribute('data-pk-link-bridge', '');
  runtime.textContent = runtimeScript(sessionId);
  body.appendChild(runtime);
  if (fragment) {
    const script = doc.createElement('script');
    script.setAttribute('data-pk-scroll', '');
    script.textContent = `requestAnimationFrame(function(){var f=${JSON.stringify(fragment)};var e=document.getElementById(f)||document.getElementsByName(f)[0];if(e)e.scrollIntoView();});`;
    body.appendChild(script);
  } else if (scrollY > 0) {
    const script = doc.createElement('script');
    script.setAttribute('data-pk-scroll-y', '');
    script.textContent =
      `(function(){var y=${Math.round(scrollY)},n=0,h=-1;function step(){var root=document.scrollingElement||document.documentElement;` +
      `var max=root.scrollHeight-window.innerHeight;var t=Math.min(y,Math.max(0,max));window.scrollTo(0,t);` +
      `var height=root.scrollHeight;n++;if(n<120&&(height!==h||Math.abs(window.scrollY-y)>1)){h=height;requestAnimationFrame(step);}}requestAnimationFrame(step);})();`;
    body.appendChild(script);
  }
  return serialize(doc);
}

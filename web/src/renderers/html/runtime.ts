/// The script the interactive document carries into its frame. It runs in the frame's own opaque
/// origin and talks to the view only by messages that carry the view's session id. It must stay
/// self-contained: it is turned into text and written into the document, with the shared frame
/// find handed to it the same way.

import { installFrameFind, type FrameFindApi, type FrameFindFolding } from '../../find/frameFindScript';

export const MESSAGE_PREFIX = 'paperlark:interactive-html-';

 
function frameRuntime(sessionId: string, prefix: string, installFind: (folding: FrameFindFolding) => FrameFindApi): void {
  const post = (type: string, fields: Record<string, unknown> = {}) => {
    try {
      window.parent.postMessage({ ...fields, type: prefix + type, sessionId }, '*');
    } catch (e) {
      /* the view went away */
    }
  };
  const collapse = (text: string) => text.replace(/\s+/g, ' ').trim().slice(0, 180);

  const ownOpen = window.open;
  window.open = function (this: Window, ...args: unknown[]) {
    const url = args[0];
    if (typeof url === 'string' && url) {
      post('link', { href: url });
      return null;
    }
    return ownOpen.apply(this, args as Parameters<typeof window.open>);
  } as typeof window.open;

  let inspected: Element | null = null;
  const firstText = (root: Node | null): Text | null => {
    if (!root) return null;
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) if ((node.nodeValue || '').trim()) return node as Text;
    return null;
  };
  const describe = (element: Element | null, x: number, y: number) => {
    if (!element) return null;
    const selectedText = collapse(String(window.getSelection() || ''));
    let node: Text | null = null;
    const doc = document as Document & { caretRangeFromPoint?: (x: number, y: number) => Range | null; caretPositionFromPoint?: (x: number, y: number) => { offsetNode: Node } | null };
    let caret: Node | null = null;
    try {
      caret = doc.caretPositionFromPoint ? doc.caretPositionFromPoint(x, y)?.offsetNode ?? null : doc.caretRangeFromPoint?.(x, y)?.startContainer ?? null;
    } catch (e) {
      caret = null;
    }
    if (caret && caret.nodeType === 3 && element.contains(caret) && (caret.nodeValue || '').trim()) node = caret as Text;
    if (!node) node = firstText(element) || firstText(document.body);
    const text = node ? collapse(node.nodeValue || '') : '';
    if (!text) return null;
    const parent = node!.parentElement;
    const link = element.closest('a[href]');
    const image = element.closest('img[src]');
    const target: Record<string, unknown> = {
      text,
      tagName: parent ? parent.tagName.toLowerCase() : '',
      id: parent ? parent.id : '',
      classNames: parent ? Array.from(parent.classList).slice(0, 8) : [],
      href: link ? link.getAttribute('href') || '' : '',
      src: image ? image.getAttribute('src') || '' : '',
    };
    if (selectedText) target.selectedText = selectedText;
    return target;
  };
  const apple = /Mac|iPhone|iPad/.test(navigator.platform || '');
  document.addEventListener(
    'contextmenu',
    (event) => {
      inspected = event.target instanceof Element ? event.target : (event.target as Node | null)?.parentElement ?? null;
      const target = describe(inspected, event.clientX, event.clientY);
      if (!target) return;
      post('context-target', target);
      if (apple) {
        event.preventDefault();
        post('inspect-menu', { ...target, x: event.clientX, y: event.clientY });
      }
    },
    true,
  );

  const scrollToName = (fragment: string) => {
    let name = fragment;
    try {
      name = decodeURIComponent(fragment);
    } catch (e) {
      /* kept as written */
    }
    const element = document.getElementById(name) || document.getElementsByName(name)[0];
    if (element) element.scrollIntoView();
  };
  const onClick = (event: MouseEvent) => {
    const origin = event.target instanceof Element ? event.target : (event.target as Node | null)?.parentElement;
    const link = origin ? origin.closest('a[href], area[href]') : null;
    if (!link) return;
    const href = (link.getAttribute('href') || '').trim();
    const mod = (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey;
    if ((event.button === 0 && mod) || event.button === 1) {
      if (!href || href.startsWith('#')) return;
      event.preventDefault();
      post('link', { href, newTab: true });
      return;
    }
    if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
    if (event.defaultPrevented) return;
    if (href.startsWith('#')) {
      event.preventDefault();
      if (href === '#') window.scrollTo(0, 0);
      else scrollToName(href.slice(1));
      return;
    }
    if (!href) return;
    event.preventDefault();
    post('link', { href });
  };
  document.addEventListener('click', onClick);
  document.addEventListener('auxclick', (event) => {
    if (event.button === 1) onClick(event);
  });

  const selectAll = () => {
    const selection = window.getSelection();
    if (!selection || !document.body) return;
    const range = document.createRange();
    range.selectNodeContents(document.body);
    selection.removeAllRanges();
    selection.addRange(range);
  };
  document.addEventListener(
    'keydown',
    (event) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
      const key = event.key.toLowerCase();
      if (key === 'f' || key === 'g') {
        event.preventDefault();
        event.stopImmediatePropagation();
        post('find-open');
      } else if (key === 'a' && !event.shiftKey) {
        event.preventDefault();
        selectAll();
      }
    },
    true,
  );

  let zoom = 1;
  window.addEventListener(
    'wheel',
    (event) => {
      if (!(event.ctrlKey || event.metaKey)) return;
      event.preventDefault();
      zoom = Math.min(3, Math.max(0.5, Math.round((zoom + (event.deltaY < 0 ? 0.1 : -0.1)) * 100) / 100));
      const root = document.documentElement as HTMLElement & { style: CSSStyleDeclaration & { zoom: string } };
      root.style.zoom = String(zoom);
      root.style.transformOrigin = '0 0';
      post('zoom', { percent: Math.round(zoom * 100) });
    },
    { passive: false },
  );

  let scrollQueued = false;
  window.addEventListener(
    'scroll',
    () => {
      if (scrollQueued) return;
      scrollQueued = true;
      requestAnimationFrame(() => {
        scrollQueued = false;
        post('scroll', { y: window.scrollY });
      });
    },
    { passive: true },
  );

  // Find: the highlights live here, since the view cannot read the frame.
  const find = installFind('plain');

  const liveCss = (css: string) => {
    let style = document.getElementById('__pk_live_css__');
    if (!style) {
      style = document.createElement('style');
      style.id = '__pk_live_css__';
      style.setAttribute('data-pk-live-css', '');
      (document.head || document.documentElement).appendChild(style);
    }
    style.textContent = css;
  };

  window.addEventListener('message', (event) => {
    if (event.source !== window.parent) return;
    const data = event.data;
    if (!data || typeof data !== 'object' || data.sessionId !== sessionId || typeof data.type !== 'string') return;
    if (!data.type.startsWith(prefix)) return;
    const type = data.type.slice(prefix.length);
    if (type === 'apply-css' && typeof data.css === 'string') {
      liveCss(data.css);
    } else if (type === 'select-all') {
      selectAll();
    } else if (type === 'scroll-top') {
      const reduce = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
      window.scrollTo({ top: 0, behavior: reduce ? 'auto' : 'smooth' });
    } else if (type === 'scroll-to-inspect') {
      if (inspected && inspected.isConnected) inspected.scrollIntoView({ block: 'center' });
    } else if (type === 'find' && typeof data.query === 'string') {
      post('find-result', { requestId: data.requestId, ...find.find(data.query, !!data.matchCase, !!data.wholeWord) });
    } else if (type === 'find-step') {
      post('find-result', { requestId: data.requestId, ...find.step(typeof data.delta === 'number' ? data.delta : 1) });
    } else if (type === 'find-clear') {
      find.clear();
    }
  });
}
 

/** The runtime as script text, with the session id written into it. */
export function runtimeScript(sessionId: string): string {
  return `(${frameRuntime.toString()})(${JSON.stringify(sessionId)}, ${JSON.stringify(MESSAGE_PREFIX)}, ${installFrameFind.toString()});`;
}

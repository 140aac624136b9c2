/// The safe preview: the page's static document in a frame that cannot run scripts. The view
/// reaches into the frame's document (same origin, no scripts) for keys, zoom, links, the context
/// menu and find; the document is replaced on every build, so the listeners are attached again.
import { useEffect, useRef, useState } from 'react';
import { collectTextNodes, entriesText, findMatches, unwrapMatches, wrapMatches } from '../../find/match';
import { EMPTY_RESULT, type FindOptions, type SearchProvider } from '../../find/types';
import type { ContextTarget } from './messages';
import { buildStaticPreview, type ThemeColours } from './preview';

export interface SafeFrameProps {
  text: string;
  pagePath: string;
  rootPath: string;
  colours: ThemeColours;
  themeKey: string;
  findEnabled: boolean;
  registerSearchProvider?: (provider: SearchProvider | null) => void;
  onRequestFind?: () => void;
  onLink: (href: string, newTab: boolean) => void;
  onContextMenu: (target: ContextTarget, x: number, y: number) => void;
  onZoom: (percent: number) => void;
  onFrame?: (frame: HTMLIFrameElement | null) => void;
}

const collapse = (text: string) => text.replace(/\s+/g, ' ').trim().slice(0, 180);

/** The target description of an element in the frame's document (the same as the runtime's). */
export function describeTarget(doc: Document, element: Element | null, x: number, y: number): ContextTarget | null {
  if (!element) return null;
  const win = doc.defaultView;
  const selectedText = collapse(String(win?.getSelection() ?? ''));
  let node: Text | null = null;
  const caret = (doc as Document & { caretRangeFromPoint?: (x: number, y: number) => Range | null }).caretRangeFromPoint?.(x, y)?.startContainer ?? null;
  if (caret && caret.nodeType === 3 && element.contains(caret) && (caret.nodeValue ?? '').trim()) node = caret as Text;
  const first = (root: Node | null) => {
    if (!root) return null;
    const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) if ((n.nodeValue ?? '').trim()) return n as Text;
    return null;
  };
  node ??= first(element) ?? first(doc.body);
  const text = node ? collapse(node.nodeValue ?? '') : '';
  if (!text) return null;
  const parent = node!.parentElement;
  const target: ContextTarget = {
    text,
    tagName: parent?.tagName.toLowerCase() ?? '',
    id: parent?.id ?? '',
    classNames: parent ? Array.from(parent.classList).slice(0, 8) : [],
    href: element.closest('a[href]')?.getAttribute('href') ?? '',
    src: element.closest('img[src]')?.getAttribute('src') ?? '',
  };
  if (selectedText) target.selectedText = selectedText;
  return target;
}

export function SafeFrame(props: SafeFrameProps) {
  const { text, pagePath, rootPath, colours, themeKey, findEnabled, registerSearchProvider } = props;
  const [srcdoc, setSrcdoc] = useState<string | null>(null);
  const frame = useRef<HTMLIFrameElement>(null);
  const live = useRef(props);
  live.current = props;
  const zoom = useRef(1);
  const find = useRef<{ query: string; options: FindOptions; active: number; count: number } | null>(null);

  useEffect(() => {
    let current = true;
    void buildStaticPreview(text, pagePath, rootPath, undefined, colours).then(
      (html) => current && setSrcdoc(html),
      () => current && setSrcdoc(''),
    );
    return () => {
      current = false;
    };
    // The colours follow the theme key.
  }, [text, pagePath, rootPath, themeKey]); // eslint-disable-line react-hooks/exhaustive-deps

  const paintFind = (): { count: number; activeIndex: number } => {
    const doc = frame.current?.contentDocument;
    const state = find.current;
    if (!doc?.body || !state || !state.query) return EMPTY_RESULT;
    const win = doc.defaultView ?? window;
    unwrapMatches(doc.body);
    const entries = collectTextNodes(doc.body, win);
    const matches = findMatches(entriesText(entries), state.query, state.options);
    state.count = matches.length;
    if (state.active >= matches.length) state.active = 0;
    wrapMatches(doc.body, matches, matches.length ? state.active : -1, win);
    return { count: matches.length, activeIndex: matches.length ? state.active : -1 };
  };

  // Listeners on the frame's current document, attached again whenever it was replaced.
  useEffect(() => {
    if (srcdoc === null) return;
    let attached: Document | null = null;
    let frames = 0;
    let raf = 0;
    const detach: Array<() => void> = [];
    const attach = () => {
      const doc = frame.current?.contentDocument;
      const win = frame.current?.contentWindow;
      if (!doc || !win || doc === attached || !doc.body) return;
      detach.splice(0).forEach((off) => off());
      attached = doc;
      const on = <K extends string>(target: EventTarget, type: K, handler: (event: Event) => void, options?: AddEventListenerOptions) => {
        target.addEventListener(type, handler, options);
        detach.push(() => target.removeEventListener(type, handler, options));
      };
      on(doc, 'keydown', (event) => {
        const e = event as KeyboardEvent;
        if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'f') {
          e.preventDefault();
          live.current.onRequestFind?.();
        }
      });
      on(win, 'wheel', (event) => {
        const e = event as WheelEvent;
        if (!(e.ctrlKey || e.metaKey)) return;
        e.preventDefault();
        zoom.current = Math.min(3, Math.max(0.5, Math.round((zoom.current + (e.deltaY < 0 ? 0.1 : -0.1)) * 100) / 100));
        (doc.documentElement.style as CSSStyleDeclaration & { zoom: string }).zoom = String(zoom.current);
        live.current.onZoom(Math.round(zoom.current * 100));
      }, { passive: false });
      const click = (event: Event) => {
        const e = event as MouseEvent;
        if (e.button === 0 && e.defaultPrevented) return;
        if (e.button !== 0 && e.button !== 1) return;
        const link = (e.target as Element | null)?.closest?.('a[href]');
        const href = link?.getAttribute('href')?.trim() ?? '';
        if (!link || !href || href.startsWith('#')) return;
        e.preventDefault();
        live.current.onLink(href, e.button === 1 || e.ctrlKey || e.metaKey);
      };
      on(doc, 'click', click);
      on(doc, 'auxclick', click);
      on(doc, 'contextmenu', (event) => {
        const e = event as MouseEvent;
        const element = e.target && (e.target as Node).nodeType === 1 ? (e.target as Element) : ((e.target as Node | null)?.parentElement ?? null);
        const target = describeTarget(doc, element, e.clientX, e.clientY);
        if (!target) return;
        e.preventDefault();
        const box = frame.current!.getBoundingClientRect();
        live.current.onContextMenu(target, box.left + e.clientX * zoom.current, box.top + e.clientY * zoom.current);
      }, { capture: true });
      if (zoom.current !== 1) (doc.documentElement.style as CSSStyleDeclaration & { zoom: string }).zoom = String(zoom.current);
      if (find.current?.query) paintFind();
    };
    const tick = () => {
      attach();
      if (frames++ < 120) raf = requestAnimationFrame(tick);
    };
    raf = requestAnimationFrame(tick);
    const element = frame.current;
    element?.addEventListener('load', attach);
    return () => {
      cancelAnimationFrame(raf);
      element?.removeEventListener('load', attach);
      detach.forEach((off) => off());
    };
  }, [srcdoc]);  

  useEffect(() => {
    if (!findEnabled || !registerSearchProvider) return;
    const step = (delta: number) => {
      const state = find.current;
      if (!state || state.count === 0) return EMPTY_RESULT;
      state.active = (((state.active + delta) % state.count) + state.count) % state.count;
      return paintFind();
    };
    const provider: SearchProvider = {
      kind: 'html-preview',
      canReplace: false,
      supportsMatchCase: true,
      supportsWholeWord: true,
      find(query, options) {
        find.current = { query, options, active: 0, count: 0 };
        if (!query) {
          const body = frame.current?.contentDocument?.body;
          if (body) unwrapMatches(body);
          return EMPTY_RESULT;
        }
        return paintFind();
      },
      next: () => step(1),
      prev: () => step(-1),
      close() {
        find.current = null;
        const body = frame.current?.contentDocument?.body;
        if (body) unwrapMatches(body);
      },
    };
    registerSearchProvider(provider);
    return () => {
      provider.close();
      registerSearchProvider(null);
    };
  }, [findEnabled, registerSearchProvider]);  

  const setFrame = (element: HTMLIFrameElement | null) => {
    (frame as { current: HTMLIFrameElement | null }).current = element;
    props.onFrame?.(element);
  };

  return (
    <iframe
      ref={setFrame}
      className="pk-html-frame"
      title="HTML preview"
      sandbox="allow-same-origin"
      srcDoc={srcdoc ?? ''}
      data-pk-html-frame="safe"
      style={{ colorScheme: 'light dark', background: 'var(--paper)' }}
    />
  );
}

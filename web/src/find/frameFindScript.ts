/// Find inside a frame that runs untrusted content: marks the matches of the frame's text with spans,
/// steps through them and answers the view by messages. The function is written into the frame's
/// runtime as text, so it must stay self-contained (no imports, no outside names).

export interface FrameFindApi {
  find(query: string, matchCase: boolean, wholeWord: boolean): { count: number; activeIndex: number };
  step(delta: number): { count: number; activeIndex: number };
  clear(): void;
}

/** Case folding of the frame's text: `'locale'` uses the locale-aware lower case. */
export type FrameFindFolding = 'plain' | 'locale';

export function installFrameFind(folding: FrameFindFolding): FrameFindApi {
  let matches: HTMLElement[][] = [];
  let active = -1;
  const fold = (text: string) => (folding === 'locale' ? text.toLocaleLowerCase() : text.toLowerCase());
  const ensureStyle = () => {
    if (document.getElementById('__pk_find_style__')) return;
    const style = document.createElement('style');
    style.id = '__pk_find_style__';
    style.textContent = '.__pk_find{background:rgba(59,130,246,.40);border-radius:2px}.__pk_find_active{background:#0066f1;color:#fff;border-radius:2px}';
    (document.head || document.documentElement).appendChild(style);
  };
  const clear = () => {
    const parents = new Set<Node>();
    for (const span of Array.from(document.querySelectorAll('span.__pk_find'))) {
      const parent = span.parentNode;
      if (!parent) continue;
      while (span.firstChild) parent.insertBefore(span.firstChild, span);
      parent.removeChild(span);
      parents.add(parent);
    }
    parents.forEach((parent) => parent.normalize());
    matches = [];
    active = -1;
  };
  const result = () => ({ count: matches.length, activeIndex: active });
  const showActive = () => {
    matches.forEach((spans, index) => spans.forEach((span) => span.classList.toggle('__pk_find_active', index === active)));
    const first = matches[active] && matches[active][0];
    if (first) first.scrollIntoView({ block: 'center' });
  };
  const find = (query: string, matchCase: boolean, wholeWord: boolean) => {
    clear();
    if (!query || !document.body) return result();
    ensureStyle();
    const nodes: { node: Text; start: number }[] = [];
    let text = '';
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, {
      acceptNode: (node) => (node.parentElement && node.parentElement.closest('script,style,noscript,title') ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT),
    });
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      nodes.push({ node: node as Text, start: text.length });
      text += node.nodeValue || '';
    }
    // Folding may change a text's length; the folded text is searched node by node so offsets stay
    // those of the text itself, and a match is as long as the query.
    const hay = matchCase ? text : fold(text).length === text.length ? fold(text) : Array.from(text, (c) => (fold(c).length === c.length ? fold(c) : c)).join('');
    const needle = matchCase ? query : fold(query);
    const word = /[A-Za-z0-9_]/;
    const found: [number, number][] = [];
    for (let from = 0; ; ) {
      const at = hay.indexOf(needle, from);
      if (at < 0) break;
      const end = at + query.length;
      from = at + Math.max(1, needle.length);
      if (wholeWord && (word.test(text.charAt(at - 1)) || word.test(text.charAt(end)))) continue;
      found.push([at, end]);
    }
    const wrapped: HTMLElement[][] = [];
    for (let m = found.length - 1; m >= 0; m--) {
      const [start, end] = found[m]!;
      const spans: HTMLElement[] = [];
      for (let i = nodes.length - 1; i >= 0; i--) {
        const entry = nodes[i]!;
        const length = (entry.node.nodeValue || '').length;
        const from = Math.max(start, entry.start);
        const to = Math.min(end, entry.start + length);
        if (from >= to) continue;
        const range = document.createRange();
        range.setStart(entry.node, from - entry.start);
        range.setEnd(entry.node, to - entry.start);
        const span = document.createElement('span');
        span.className = '__pk_find';
        range.surroundContents(span);
        spans.unshift(span);
      }
      wrapped.unshift(spans);
    }
    matches = wrapped;
    active = matches.length > 0 ? 0 : -1;
    showActive();
    return result();
  };
  const step = (delta: number) => {
    if (matches.length > 0) {
      active = (((active + delta) % matches.length) + matches.length) % matches.length;
      showActive();
    }
    return result();
  };
  return { find, step, clear };
}

/// The runtime of the MDX preview frame. It runs in the frame's own opaque origin, turns the compiled
/// modules it is sent into functions by loading each as a `blob:` script (no text is ever evaluated),
/// renders the document's virtual nodes to plain elements with the built-in components, and talks to
/// the pane only by messages that carry the pane's session id. It is written into the frame document
/// as text, so it must stay self-contained.
import type { FrameFindApi, FrameFindFolding } from '../../find/frameFindScript';

export const MESSAGE_PREFIX = 'paperlark:mdx-';

type Props = Record<string, unknown>;
interface VNode {
  __pkVNode: true;
  type: unknown;
  props: Props;
}
type ModuleFunction = (...args: unknown[]) => unknown;

export function mdxFrameRuntime(sessionId: string, prefix: string, base: string, installFind: (folding: FrameFindFolding) => FrameFindApi): void {
  const post = (type: string, fields: Record<string, unknown> = {}) => {
    try {
      window.parent.postMessage({ ...fields, type: prefix + type, sessionId }, '*');
    } catch (e) {
      /* the pane went away */
    }
  };
  const root = document.getElementById('root') as HTMLElement;

  // Virtual nodes, as the compiled code builds them.
  const Fragment = Symbol('Fragment');
  const node = (type: unknown, props: Props | null | undefined, key?: unknown): VNode => {
    const all: Props = { ...(props || {}) };
    if (key !== undefined) all.key = key;
    return { __pkVNode: true, type, props: all };
  };
  const jsx = (type: unknown, props: Props, key?: unknown) => node(type, props, key);
  const createElement = (type: unknown, props: Props | null, ...children: unknown[]) => {
    const all: Props = { ...(props || {}) };
    if (children.length === 1) all.children = children[0];
    else if (children.length > 1) all.children = children;
    return node(type, all);
  };
  const isNode = (value: unknown): value is VNode => !!value && typeof value === 'object' && (value as VNode).__pkVNode === true;

  const reportError = (error: unknown, name?: string) => {
    const e = error as { name?: unknown; message?: unknown; stack?: unknown } | null;
    post('runtime-error', {
      name: name || (e && typeof e.name === 'string' && e.name) || 'MdxRuntimeError',
      message: e && typeof e.message === 'string' ? e.message : String(error),
      stack: e && typeof e.stack === 'string' ? e.stack : '',
    });
  };

  const hyphenate = (name: string) => name.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase());
  const applyProps = (element: HTMLElement, props: Props): boolean => {
    let raw = false;
    for (const name of Object.keys(props)) {
      const value = props[name];
      if (name === 'children' || name === 'key' || value === null || value === undefined || value === false) continue;
      if (name === 'dangerouslySetInnerHTML') {
        const html = value && typeof value === 'object' ? (value as { __html?: unknown }).__html : undefined;
        if (html !== undefined && html !== null) {
          element.innerHTML = String(html);
          raw = true;
        }
        continue;
      }
      if (name === 'style' && typeof value === 'object') {
        const entries = Object.keys(value as Props)
          .filter((key) => (value as Props)[key] !== null && (value as Props)[key] !== undefined)
          .map((key) => hyphenate(key) + ':' + String((value as Props)[key]));
        element.setAttribute('style', entries.join(';'));
        continue;
      }
      if (typeof value === 'function' && /^on./.test(name)) {
        const handler = value as (event: Event) => unknown;
        element.addEventListener(name.slice(2).toLowerCase(), (event) => {
          try {
            handler(event);
          } catch (error) {
            reportError(error, 'EventHandlerError');
          }
        });
        continue;
      }
      const attribute = name === 'className' ? 'class' : name === 'htmlFor' ? 'for' : name;
      try {
        element.setAttribute(attribute, value === true ? '' : String(value));
      } catch (e) {
        /* a name the DOM refuses is left out */
      }
    }
    return raw;
  };

  const render = (value: unknown): Node => {
    if (value === null || value === undefined || typeof value === 'boolean') return document.createComment('');
    if (Array.isArray(value)) {
      const fragment = document.createDocumentFragment();
      for (const item of value) fragment.appendChild(render(item));
      return fragment;
    }
    if (typeof value === 'string' || typeof value === 'number') return document.createTextNode(String(value));
    if (!isNode(value)) return document.createTextNode(String(value));
    const { type, props } = value;
    if (type === Fragment) return render(props.children);
    if (typeof type === 'function') return render((type as (props: Props) => unknown)(props));
    if (typeof type === 'string') {
      const element = document.createElement(type);
      const raw = applyProps(element, props);
      if (!raw && props.children !== undefined) element.appendChild(render(props.children));
      return element;
    }
    throw new Error('Unknown component type in MDX preview.');
  };

  // The built-in components.
  const h = createElement;
  const CALLOUT_COLOURS: Record<string, string> = { TIP: '#3b82f6', IMPORTANT: '#3b82f6', WARNING: '#d97706', CAUTION: '#dc2626' };
  const text = (value: unknown): string => (value === undefined || value === null ? '' : typeof value === 'string' ? value : Array.isArray(value) ? value.map(text).join('') : String(value));
  const builtins: Record<string, (props: Props) => unknown> = {
    Callout: (p) => {
      const kind = String(p.type || 'note').toUpperCase();
      return h(
        'aside',
        { className: 'pk-mdx-callout', style: { borderLeft: '4px solid ' + (CALLOUT_COLOURS[kind] || '#64748b') } },
        h('div', { className: 'pk-mdx-label' }, p.title || kind),
        h('div', null, p.children),
      );
    },
    Stepper: (p) => h('ol', { className: 'pk-mdx-stepper' }, p.children),
    Comparison: (p) => h('div', { className: 'pk-mdx-grid' }, p.children),
    Faq: (p) => h('div', { className: 'pk-mdx-faq' }, p.children),
    RichTable: (p) => h('div', { className: 'pk-mdx-table-wrap' }, p.children),
    Frontmatter: (p) => {
      const data = p.data;
      if (data && typeof data === 'object') {
        const items: unknown[] = [];
        for (const key of Object.keys(data as Props)) {
          const entry = (data as Props)[key];
          items.push(h('dt', null, key), h('dd', null, typeof entry === 'string' ? entry : JSON.stringify(entry)));
        }
        return h('dl', { className: 'pk-mdx-frontmatter' }, items);
      }
      return h('div', { className: 'pk-mdx-frontmatter' }, p.children);
    },
    CodeBlock: (p) => {
      const language = p.lang || p.language || 'text';
      const code = p.code !== undefined && p.code !== null ? p.code : p.children !== undefined && p.children !== null ? p.children : '';
      return h('div', { className: 'pk-mdx-code' }, h('div', { className: 'pk-mdx-code-label' }, String(language)), h('pre', null, h('code', null, text(code))));
    },
    MermaidBlock: (p) => {
      const chart = p.chart !== undefined && p.chart !== null ? p.chart : p.code !== undefined && p.code !== null ? p.code : p.children;
      return h('pre', { className: 'pk-mdx-code' }, h('div', { className: 'pk-mdx-code-label' }, 'mermaid'), h('code', null, text(chart)));
    },
    Math: (p) => {
      const value = text(p.value !== undefined && p.value !== null ? p.value : p.children);
      return p.display ? h('pre', { className: 'pk-mdx-math-block' }, value) : h('code', { className: 'pk-mdx-math-inline' }, value);
    },
  };

  // Modules: each compiled text becomes a function by a `blob:` script that hands it to `define`.
  let records: Record<string, { kind: string; code: string }> = {};
  let defined: Record<string, ModuleFunction> = {};
  let cache: Record<string, { exports: unknown }> = {};
  let generation = 0;
  Object.defineProperty(window, '__pkMdxDefine', {
    value: (gen: number, id: string, fn: ModuleFunction) => {
      if (gen === generation && typeof id === 'string' && typeof fn === 'function') defined[id] = fn;
    },
  });
  const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;
  const defineAll = (gen: number): Promise<void> =>
    Promise.all(
      Object.keys(records).map(
        (id) =>
          new Promise<void>((done, fail) => {
            const record = records[id]!;
            const params = record.kind === 'cjs' ? 'exports, module, require, createElement, Fragment, jsx, jsxs, jsxDEV' : '';
            const body = '"use strict";\nwindow.__pkMdxDefine(' + gen + ', ' + JSON.stringify(id) + ', function (' + params + ') {\n' + record.code + '\n});\n';
            const url = URL.createObjectURL(new Blob([body], { type: 'text/javascript' }));
            const script = document.createElement('script');
            script.src = url;
            script.onload = () => {
              URL.revokeObjectURL(url);
              script.remove();
              done();
            };
            script.onerror = () => {
              URL.revokeObjectURL(url);
              script.remove();
              fail(new Error('Could not load contained MDX module: ' + id));
            };
            document.head.appendChild(script);
          }),
      ),
    ).then(() => undefined);

  const loadModule = (specifier: unknown, parentId: string | null): unknown => {
    let id: string;
    if (parentId === null) id = specifier as string;
    else if (typeof specifier !== 'string') throw new Error('MDX import specifier must be a string.');
    else if (specifier.startsWith(base)) id = specifier;
    else if (SCHEME.test(specifier)) throw new Error('Blocked external module import: ' + specifier);
    else id = new URL(specifier, parentId).href;
    if (cache[id]) return cache[id]!.exports;
    const record = records[id];
    const fn = defined[id];
    if (!record || !fn) throw new Error('Missing contained MDX module: ' + id);
    const require = (child: unknown) => loadModule(child, id);
    if (record.kind === 'cjs') {
      const module = { exports: {} as unknown };
      cache[id] = module;
      try {
        fn(module.exports, module, require, createElement, Fragment, jsx, jsx, jsx);
      } catch (error) {
        delete cache[id];
        throw error;
      }
      return module.exports;
    }
    const module = { exports: {} as unknown };
    cache[id] = module;
    try {
      const exports = fn({ Fragment, jsx, jsxs: jsx, jsxDEV: jsx }, require) as Props;
      // Marked as an ES module so that script files importing it get its named exports.
      if (exports && typeof exports === 'object') Object.defineProperty(exports, '__esModule', { value: true });
      module.exports = exports;
    } catch (error) {
      delete cache[id];
      throw error;
    }
    return module.exports;
  };

  const showError = (error: unknown) => {
    const pre = document.createElement('pre');
    pre.className = 'pk-mdx-runtime-error';
    pre.setAttribute('data-pk-runtime-error', '1');
    pre.textContent = error && typeof (error as Error).message === 'string' ? (error as Error).message : String(error);
    root.replaceChildren(pre);
    reportError(error);
  };

  const show = async (entryId: string, modules: Record<string, { kind: string; code: string }>) => {
    const gen = ++generation;
    records = modules;
    defined = {};
    cache = {};
    try {
      await defineAll(gen);
      if (gen !== generation) return;
      const exports = loadModule(entryId, null) as Props | null;
      const Content = exports && (exports.default || exports.MDXContent);
      if (typeof Content !== 'function') throw new Error('Compiled MDX did not export a default component.');
      const rendered = render(node(Content, { components: builtins }));
      find.clear();
      root.replaceChildren(rendered);
    } catch (error) {
      if (gen === generation) showError(error);
    }
  };

  // Links: fragments scroll here; anything else goes to the pane.
  const scrollToFragment = (fragment: string) => {
    if (fragment === '') {
      window.scrollTo(0, 0);
      return;
    }
    let name = fragment;
    try {
      name = decodeURIComponent(fragment);
    } catch (e) {
      /* kept as written */
    }
    const target = document.getElementById(name) || document.getElementsByName(name)[0];
    if (target) target.scrollIntoView();
  };
  document.addEventListener(
    'click',
    (event) => {
      if (event.button !== 0) return;
      const origin = event.target instanceof Element ? event.target : (event.target as Node | null)?.parentElement;
      const link = origin ? origin.closest('a[href]') : null;
      if (!link) return;
      const href = link.getAttribute('href') || '';
      if (href.startsWith('#')) {
        event.preventDefault();
        scrollToFragment(href.slice(1));
        return;
      }
      if (!href) return;
      event.preventDefault();
      post('link', { href, newTab: event.ctrlKey || event.metaKey });
    },
    true,
  );

  document.addEventListener(
    'keydown',
    (event) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || event.key.toLowerCase() !== 'f') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      post('find-open');
    },
    true,
  );

  const find = installFind('locale');

  window.addEventListener('message', (event) => {
    if (event.source !== window.parent) return;
    const data = event.data;
    if (!data || typeof data !== 'object' || data.sessionId !== sessionId || typeof data.type !== 'string' || !data.type.startsWith(prefix)) return;
    const type = data.type.slice(prefix.length);
    if (type === 'compiled' && typeof data.entryId === 'string' && data.modules && typeof data.modules === 'object') {
      void show(data.entryId, data.modules);
    } else if (type === 'find' && typeof data.query === 'string') {
      post('find-result', { requestId: data.requestId, ...find.find(data.query, !!data.matchCase, !!data.wholeWord) });
    } else if (type === 'find-step') {
      post('find-result', { requestId: data.requestId, ...find.step(typeof data.delta === 'number' ? data.delta : 1) });
    } else if (type === 'find-clear') {
      find.clear();
    }
  });
}

/// The lazily loaded views: highlighted code, TeX math and diagrams. Every piece of HTML or SVG
/// they produce is sanitised before it is inserted.
import DOMPurify from 'dompurify';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { copyText } from '../../model/clipboard';
import { errorText } from '../../model/text';
import { cachedHighlight, highlightInBackground } from './highlight';
import { whenNear } from './nearView';

/**
 * A code block, highlighted once it comes near the visible part (so the blocks on screen are
 * highlighted first and a long document's far blocks cost nothing until the reader gets there), or
 * at once when `eager`.
 */
export function CodeBlockView({ lang, code, eager = false }: { lang: string | null | undefined; code: string; eager?: boolean }) {
  const [html, setHtml] = useState<string | null>(() => cachedHighlight(lang, code) ?? null);
  const [near, setNear] = useState(eager);
  const [copied, setCopied] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const wanted = near || eager;

  useEffect(() => {
    if (wanted || !box.current) return;
    return whenNear(box.current, () => setNear(true));
  }, [wanted]);

  useEffect(() => {
    const hit = cachedHighlight(lang, code);
    if (hit !== undefined) {
      setHtml(hit);
      return;
    }
    if (!wanted) return;
    let live = true;
    const request = highlightInBackground(lang, code);
    request.result.then(
      (result) => live && setHtml(result),
      () => live && setHtml(null),
    );
    return () => {
      live = false;
      request.cancel();
    };
  }, [lang, code, wanted]);

  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), 1200);
    return () => window.clearTimeout(timer);
  }, [copied]);

  const copy = () => {
    copyText(code).then((ok) => ok && setCopied(true), () => {});
  };

  return (
    <div className="pk-md-code" ref={box}>
      <div className="pk-md-code-head">
        <span className="pk-md-code-lang">{lang || 'text'}</span>
        <button type="button" className="pk-md-code-copy" title="Copy code" aria-label="Copy code" onClick={copy}>
          {copied ? 'copied' : 'copy'}
        </button>
      </div>
      {html !== null ? (
        <div className="shiki-host" dangerouslySetInnerHTML={{ __html: html }} />
      ) : (
        <pre className="pk-md-code-plain">
          <code>{code}</code>
        </pre>
      )}
    </div>
  );
}

type Katex = typeof import('katex')['default'];
let katexModule: Promise<Katex> | null = null;

function loadKatex(): Promise<Katex> {
  katexModule ??= Promise.all([import('katex'), import('katex/dist/katex.min.css')]).then(([mod]) => mod.default);
  return katexModule;
}

export function MathView({ tex, display }: { tex: string; display: boolean }) {
  const [html, setHtml] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setHtml(null);
    loadKatex().then(
      (katex) => {
        if (!live) return;
        try {
          setHtml(DOMPurify.sanitize(katex.renderToString(tex, { displayMode: display, throwOnError: false })));
        } catch {
          setHtml(null);
        }
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [tex, display]);

  if (display) {
    return html === null ? (
      <pre className="pk-md-math-raw">{tex}</pre>
    ) : (
      <div className="pk-md-math-display" dangerouslySetInnerHTML={{ __html: html }} />
    );
  }
  return html === null ? <code>{tex}</code> : <span className="pk-md-math-inline" dangerouslySetInnerHTML={{ __html: html }} />;
}

type Mermaid = typeof import('mermaid')['default'];
let mermaidModule: Promise<Mermaid> | null = null;
let renderCounter = 0;

function loadMermaid(): Promise<Mermaid> {
  mermaidModule ??= import('mermaid').then(({ default: mermaid }) => {
    mermaid.initialize({
      startOnLoad: false,
      securityLevel: 'strict',
      theme: 'neutral',
      htmlLabels: false,
      flowchart: { htmlLabels: false },
    });
    return mermaid;
  });
  return mermaidModule;
}

const PIXEL_MAX_WIDTH = /max-width:\s*\d*\.?\d+px/gi;

export function sanitizeDiagramSvg(svg: string): string {
  const clean = DOMPurify.sanitize(svg, { USE_PROFILES: { svg: true, svgFilters: true }, ADD_TAGS: ['style'] });
  return clean.replace(PIXEL_MAX_WIDTH, 'max-width:100%');
}

type DiagramState = { status: 'rendering' } | { status: 'done'; svg: string } | { status: 'error'; message: string };

export function DiagramView({ text }: { text: string }) {
  const [state, setState] = useState<DiagramState>({ status: 'rendering' });
  const host = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let live = true;
    setState({ status: 'rendering' });
    const id = `mmd-${renderCounter++}`;
    loadMermaid()
      .then((mermaid) => mermaid.render(id, text))
      .then(
        ({ svg }) => live && setState({ status: 'done', svg: sanitizeDiagramSvg(svg) }),
        (error: unknown) => live && setState({ status: 'error', message: errorText(error) }),
      )
      .finally(() => {
        // A failed render can leave its scratch element behind in the page body.
        document.getElementById(`d${id}`)?.remove();
      });
    return () => {
      live = false;
    };
  }, [text]);

  useLayoutEffect(() => {
    if (state.status !== 'done') return;
    const svg = host.current?.querySelector('svg');
    if (!svg) return;
    try {
      const box = svg.getBBox();
      if (box.width > 0 && box.height > 0) {
        svg.setAttribute('viewBox', `${box.x - 8} ${box.y - 8} ${box.width + 16} ${box.height + 16}`);
        svg.setAttribute('preserveAspectRatio', 'xMidYMid meet');
      }
    } catch {
      /* not measurable (e.g. not laid out); keep the original box */
    }
  }, [state]);

  if (state.status === 'rendering') return <div className="pk-md-diagram-wait">rendering diagram…</div>;
  if (state.status === 'error') {
    return <pre className="pk-md-diagram-error">{`diagram error: ${state.message}\n\n${text}`}</pre>;
  }
  return <div ref={host} className="pk-mermaid" dangerouslySetInnerHTML={{ __html: state.svg }} />;
}

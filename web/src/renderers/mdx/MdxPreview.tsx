/// The rendered side of an MDX tab: compiles the source (after a pause in typing) with the files it
/// imports, posts the modules into the sandboxed frame that renders them, and shows why when it
/// cannot: the error card over the last good rendering.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useDebouncedValue } from '../../editor/drawer/useDebouncedValue';
import { usePreviewFind, type FrameFindProtocol } from '../../find/usePreviewFind';
import type { SearchProvider } from '../../find/types';
import { logEvent } from '../../model/diagnostics';
import { baseName } from '../../model/format';
import { sendPageEvent } from '../../model/pageEvents';
import { MdxErrorCard } from './errorCard';
import { frameDocument, newSessionId, type FrameLook } from './frameDocument';
import type { MdxErrorRecord } from './imports';
import { documentFolder, followMdxLink, type OpenPath } from './links';
import type { ModuleMap } from './mdxCompiler';
import { postToFrame, readMdxMessage } from './messages';

/** The theme's reading look, as the frame takes it. */
function themeLook(): FrameLook {
  const theme = getComputedStyle(document.documentElement);
  const value = (name: string) => theme.getPropertyValue(name).trim() || undefined;
  return { color: value('--doc-fg'), fontFamily: value('--doc-font'), fontSize: value('--doc-size'), lineHeight: value('--doc-leading') };
}

/** Compiling waits for this much quiet typing. */
export const COMPILE_DEBOUNCE_MS = 150;

type Phase = { phase: 'idle' } | { phase: 'compiling' } | { phase: 'ok' } | { phase: 'error'; error: MdxErrorRecord };

const loadCompiler = () => import('./mdxCompiler');

const PROTOCOL: FrameFindProtocol = {
  query: (frame, session, requestId, query, options) => postToFrame(frame, session, 'find', { requestId, query, matchCase: !!options.matchCase, wholeWord: !!options.wholeWord }),
  step: (frame, session, requestId, delta) => postToFrame(frame, session, 'find-step', { requestId, delta }),
  clear: (frame, session) => postToFrame(frame, session, 'find-clear'),
};

export interface MdxPreviewProps {
  source: string;
  documentPath?: string | null;
  onOpenPath?: OpenPath;
  registerSearchProvider?: (provider: SearchProvider | null) => void;
}

export default function MdxPreview({ source, documentPath, onOpenPath, registerSearchProvider }: MdxPreviewProps) {
  const [sessionId] = useState(newSessionId);
  // The frame reads like the Markdown reading view: the theme's document font and colour. A change
  // of theme rebuilds the frame's document, and the last result is posted into it again.
  const [srcDoc, setSrcDoc] = useState(() => frameDocument(sessionId, themeLook()));
  useEffect(() => {
    let current = srcDoc;
    const observer = new MutationObserver(() => {
      const next = frameDocument(sessionId, themeLook());
      if (next !== current) setSrcDoc((current = next));
    });
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['style', 'class', 'data-theme'] });
    return () => observer.disconnect();
  }, [sessionId]); // eslint-disable-line react-hooks/exhaustive-deps -- the first document is the starting point
  const [frame, setFrame] = useState<HTMLIFrameElement | null>(null);
  // How many times the frame's document has loaded; each load needs the result posted again.
  const [loads, setLoads] = useState(0);
  const [phase, setPhase] = useState<Phase>({ phase: 'idle' });
  const [compiled, setCompiled] = useState<{ entryId: string; modules: ModuleMap } | null>(null);
  const [runtimeError, setRuntimeError] = useState<{ name: string; message: string } | null>(null);

  // The compile cycle: every settled source starts one; only the newest may land.
  const settled = useDebouncedValue(source, COMPILE_DEBOUNCE_MS);
  const path = documentPath ?? '';
  useEffect(() => {
    // A result that arrives after a newer compile started, or after the pane went away, is dropped.
    let current = true;
    setPhase({ phase: 'compiling' });
    setRuntimeError(null);
    loadCompiler()
      .then(({ compileMdx }) => compileMdx(settled, { documentPath: path, rootPath: documentFolder(path) }))
      .catch((error: unknown) => ({ ok: false as const, error: { kind: 'internal' as const, message: error instanceof Error ? error.message : String(error) } }))
      .then((result) => {
        if (!current) return;
        if (result.ok) {
          setCompiled({ entryId: result.entryId, modules: result.modules });
          setPhase({ phase: 'ok' });
        } else {
          setPhase({ phase: 'error', error: result.error });
          logEvent('mdx:compile-error', `${result.error.kind}: ${result.error.message}`);
        }
      });
    return () => {
      current = false;
    };
  }, [settled, path]);

  useEffect(() => {
    if (loads > 0 && phase.phase === 'ok' && compiled) postToFrame(frame, sessionId, 'compiled', { entryId: compiled.entryId, modules: compiled.modules });
  }, [loads, phase, compiled, frame, sessionId]);

  const { resolveFindResult } = usePreviewFind({
    frame,
    session: sessionId,
    enabled: phase.phase === 'ok' && !runtimeError,
    kind: 'markdown-preview',
    protocol: PROTOCOL,
    registerSearchProvider,
  });

  const live = useRef({ documentPath, onOpenPath });
  live.current = { documentPath, onOpenPath };
  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      const message = readMdxMessage(event, frame?.contentWindow, sessionId);
      if (!message) return;
      switch (message.type) {
        case 'link':
          void followMdxLink(message.href, message.newTab, live.current.documentPath, live.current.onOpenPath);
          break;
        case 'runtime-error':
          setRuntimeError({ name: message.name, message: message.message });
          logEvent('mdx:runtime-error', message.name ? `${message.name}: ${message.message}` : message.message);
          break;
        case 'find-open':
          sendPageEvent('paperlark:open-find');
          break;
        case 'find-result':
          resolveFindResult(message.requestId, { count: message.count, activeIndex: message.activeIndex });
          break;
      }
    };
    window.addEventListener('message', onMessage);
    return () => window.removeEventListener('message', onMessage);
  }, [frame, sessionId, resolveFindResult]);

  const onLoad = useCallback(() => setLoads((n) => n + 1), []);
  const card = useMemo<MdxErrorRecord | null>(() => {
    if (phase.phase === 'error') return phase.error;
    return runtimeError ? { kind: 'internal', message: runtimeError.message } : null;
  }, [phase, runtimeError]);

  return (
    <div className="pk-mdx-preview" data-pk-mdx-phase={phase.phase}>
      {phase.phase === 'compiling' && (
        <div className="pk-mdx-compiling" role="status">
          Compiling…
        </div>
      )}
      {card && <MdxErrorCard error={card} fileName={baseName(path) || 'document.mdx'} />}
      <iframe ref={setFrame} className="pk-mdx-frame" title="MDX preview" sandbox="allow-scripts" srcDoc={srcDoc} onLoad={onLoad} />
    </div>
  );
}

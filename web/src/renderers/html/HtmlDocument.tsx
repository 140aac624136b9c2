/// The HTML document view: a local page shown in a frame, safe (no scripts) or interactive (the
/// page's own scripts in an isolated frame), as the entry of a small site whose linked pages open
/// inside the view with history, each editable in a source drawer with live updates.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { TextEditor, type EditorViewState, type TextEditorHandle } from '../../editor';
import { usePreviewFind, type FrameFindProtocol } from '../../find/usePreviewFind';
import type { SearchProvider } from '../../find/types';
import { grantRelativeFile, onContextOpenLinkExternal, onContextOpenLinkTab, onContextViewSource, openDevtools, openExternal, openFileDialog } from '../../host';
import { logEvent } from '../../model/diagnostics';
import { baseName, detectFormat } from '../../model/format';
import { openAddress } from '../../model/openAddress';
import { onPageEvent } from '../../model/pageEvents';
import { useSettings } from '../../model/settings/SettingsProvider';
import { errorText } from '../../model/text';
import { MessagePanel, PreviewToolbar, VIEWPORT_WIDTHS, classifyViewport, type Viewport } from '../../views/kit/preview';
import { ToolbarButton } from '../../views/kit/toolbar';
import { differsOnlyInStyles, styleTexts } from './liveEdit';
import { postToFrame, readFrameMessage, type ContextTarget } from './messages';
import { BlockedLinkPrompt, ContextMenu, REFUSED_LINK, UNRESOLVED_LINK, type LinkPrompt, type MenuState } from './parts';
import { blankPreviewPage, buildInteractivePreview, themeColours } from './preview';
import { isRelativeReference, referenceFragment, withoutQuery } from './references';
import { SafeFrame } from './SafeFrame';
import { locateSource, textRanges } from './viewSource';
import './html.css';

export interface PageBufferView {
  edited: string;
}

export interface HtmlDocumentProps {
  entryPath: string;
  view: string;
  text: string;
  onChange: (text: string) => void;
  registerSearchProvider?: (provider: SearchProvider | null) => void;
  /** The find bar, shown above the source while the drawer's editor is searched. */
  findBar?: ReactNode;
  onRequestFind?: () => void;
  onOpenPath: (path: string, options?: { background?: boolean }) => void;
  active: boolean;
  pageBuffers?: Readonly<Record<string, PageBufferView>>;
  applyNonce?: number;
  dirtyPagePaths?: readonly string[];
  onEnsurePage?: (entry: string, page: string) => void;
  onPageChange?: (entry: string, page: string, text: string) => void;
  onSetActivePage?: (entry: string, page: string) => void;
  onSavePage?: (entry: string, page: string) => Promise<boolean> | boolean;
  onDiscardPage?: (entry: string, page: string) => void;
  onReloadFromDisk?: (page: string) => void;
  initialPreviewScrollY?: number;
  onPreviewScroll?: (y: number) => void;
}

type Preset = 'auto' | Viewport;

const CSS_DELAY_MS = 200;
const REBUILD_DELAY_MS = 250;
const RELOAD_MARK_MS = 1500;
const CURTAIN_MS = 220;

function randomId(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

const startsWithSource = () => {
  try {
    return new URLSearchParams(window.location.search).get('source') === '1';
  } catch {
    return false;
  }
};

const frameProtocol: FrameFindProtocol = {
  query: (frame, session, requestId, query, options) =>
    postToFrame(frame, session, 'find', { requestId, query, matchCase: !!options.matchCase, wholeWord: !!options.wholeWord }),
  step: (frame, session, requestId, dir) => postToFrame(frame, session, 'find-step', { requestId, delta: dir }),
  clear: (frame, session) => postToFrame(frame, session, 'find-clear'),
};

interface History {
  pages: string[];
  scrolls: number[];
  index: number;
}

export default function HtmlDocument(props: HtmlDocumentProps) {
  const { entryPath, view, text, active, pageBuffers = {}, applyNonce = 0, dirtyPagePaths = [], registerSearchProvider } = props;
  const interactive = view !== 'preview';
  const live = useRef(props);
  live.current = props;
  const [sessionId] = useState(randomId);
  const [history, setHistory] = useState<History>(() => ({ pages: [entryPath], scrolls: [props.initialPreviewScrollY ?? 0], index: 0 }));
  const activePage = history.pages[history.index] ?? entryPath;
  const [pendingFragment, setPendingFragment] = useState<string | null>(null);
  const [prompt, setPrompt] = useState<LinkPrompt | null>(null);
  const linkCache = useRef(new Map<string, string>());
  const [rebuild, setRebuild] = useState(0);
  const [buildError, setBuildError] = useState<string | null>(null);
  const [interactiveDoc, setInteractiveDoc] = useState(() => blankPreviewPage());
  const [drawerOpen, setDrawerOpen] = useState(startsWithSource);
  const [drawerWidth, setDrawerWidth] = useState(460);
  const [expanded, setExpanded] = useState(false);
  const [preset, setPreset] = useState<Preset>('auto');
  const [autoPreset, setAutoPreset] = useState<Viewport>('Desktop');
  const scrollY = useRef(props.initialPreviewScrollY ?? 0);
  const [badge, setBadge] = useState<string | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const lastTarget = useRef<ContextTarget | null>(null);
  const editorStates = useRef(new Map<string, EditorViewState>());
  const editor = useRef<TextEditorHandle | null>(null);
  const pendingSelection = useRef<{ start: number; end: number } | null>(null);
  const [frame, setFrame] = useState<HTMLIFrameElement | null>(null);
  const [curtain, setCurtain] = useState(false);
  const rowRef = useRef<HTMLDivElement>(null);
  const { settings } = useSettings();
  const themeKey = `${settings.themeId}:${settings.customPrimary ?? ''}`;
  const colours = useMemo(() => themeColours(), [themeKey]); // eslint-disable-line react-hooks/exhaustive-deps

  const isEntry = activePage === entryPath;
  const buffer = isEntry ? undefined : pageBuffers[activePage];
  const loaded = isEntry || buffer !== undefined;
  const pageText = isEntry ? text : (buffer?.edited ?? '');
  const dirty = dirtyPagePaths.includes(activePage);
  // The text the preview is built from, with the page it belongs to: a build starts only once
  // the page's own text is here, so a link followed shows the old page until the new one is
  // ready (never a blank or the old text under the new page's address in between).
  const [build, setBuild] = useState(() => ({ page: activePage, text: pageText }));
  const buildText = build.page === activePage ? build.text : null;
  const buildTextRef = useRef(buildText);
  buildTextRef.current = buildText;
  const setBuildText = useCallback((text: string) => setBuild({ page: activePage, text }), [activePage]);

  useEffect(() => logEvent('html:mount', entryPath), [entryPath]);

  // 1. The build text follows the page, its loading and the shell's re-applies.
  useEffect(() => {
    if (loaded) setBuildText(pageText);
  }, [activePage, loaded, applyNonce]); // eslint-disable-line react-hooks/exhaustive-deps

  // 2. Interactive builds; a result that arrives after a newer build started is dropped.
  const buildToken = useRef(0);
  useEffect(() => {
    if (!interactive || buildText === null) return;
    const token = ++buildToken.current;
    logEvent('html:build', `${activePage} nonce=${rebuild}`);
    setBuildError(null);
    buildInteractivePreview(buildText, activePage, sessionId, entryPath, { fragment: pendingFragment, scrollY: scrollY.current, colours }).then(
      (html) => {
        if (token === buildToken.current) setInteractiveDoc(html);
      },
      (error: unknown) => {
        if (token === buildToken.current) setBuildError(errorText(error));
      },
    );
  }, [interactive, buildText, activePage, rebuild, themeKey, pendingFragment]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => () => void (buildToken.current += 1), []);

  // 4. Live editing while the drawer is open: style text at once, markup after a pause. With the
  // drawer closed (a reload from disk, a discard) every change rebuilds after the same pause.
  useEffect(() => {
    if (!loaded || pageText === buildTextRef.current) return;
    const timers: number[] = [];
    if (drawerOpen && interactive) {
      timers.push(window.setTimeout(() => postToFrame(frame, sessionId, 'apply-css', { css: styleTexts(pageText) }), CSS_DELAY_MS));
    }
    timers.push(
      window.setTimeout(() => {
        const built = buildTextRef.current;
        if (pageText === built) return;
        if (built !== null && drawerOpen && interactive && differsOnlyInStyles(pageText, built)) return;
        setBuildText(pageText);
      }, REBUILD_DELAY_MS),
    );
    return () => timers.forEach((t) => window.clearTimeout(t));
  }, [pageText, loaded, setBuildText, drawerOpen, interactive, frame, sessionId]);

  // 5. Reload: re-read the page, rebuild, and rebuild again when the read brings new text.
  const reloadUntil = useRef(0);
  const reload = useCallback(() => {
    reloadUntil.current = Date.now() + RELOAD_MARK_MS;
    live.current.onReloadFromDisk?.(activePage);
    setRebuild((n) => n + 1);
  }, [activePage]);
  useEffect(() => {
    if (reloadUntil.current === 0 || Date.now() > reloadUntil.current) return;
    reloadUntil.current = 0;
    setBuildText(pageText);
    setRebuild((n) => n + 1);
  }, [pageText, setBuildText]);

  // 6. The curtain hides the frame swap of a mode change.
  const firstMode = useRef(true);
  useEffect(() => {
    if (firstMode.current) {
      firstMode.current = false;
      return;
    }
    setCurtain(true);
    const timer = window.setTimeout(() => setCurtain(false), CURTAIN_MS);
    return () => window.clearTimeout(timer);
  }, [interactive]);

  // The automatic preset follows the row's width.
  useEffect(() => {
    const row = rowRef.current;
    if (!row || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setAutoPreset(classifyViewport(row.clientWidth)));
    observer.observe(row);
    setAutoPreset(classifyViewport(row.clientWidth));
    return () => observer.disconnect();
  }, []);
  const effective: Viewport = preset === 'auto' ? autoPreset : preset;

  // Every change of the active page: its buffer is loaded and the shell told.
  useEffect(() => {
    if (activePage !== entryPath) live.current.onEnsurePage?.(entryPath, activePage);
    live.current.onSetActivePage?.(entryPath, activePage);
  }, [activePage, entryPath]);

  // ---- site navigation ----------------------------------------------------------------------

  const historyRef = useRef(history);
  historyRef.current = history;
  const navigate = useCallback((path: string, fragment: string | null) => {
    const h = historyRef.current;
    const scrolls = h.scrolls.slice(0, h.index + 1);
    scrolls[h.index] = scrollY.current;
    const next = { pages: [...h.pages.slice(0, h.index + 1), path], scrolls: [...scrolls, 0], index: h.index + 1 };
    historyRef.current = next;
    scrollY.current = 0;
    setPrompt(null);
    setPendingFragment(fragment);
    setHistory(next);
  }, []);

  const go = useCallback((delta: 1 | -1) => {
    const h = historyRef.current;
    const index = h.index + delta;
    if (index < 0 || index >= h.pages.length) return;
    const scrolls = [...h.scrolls];
    scrolls[h.index] = scrollY.current;
    scrollY.current = scrolls[index] ?? 0;
    const next = { ...h, scrolls, index };
    historyRef.current = next;
    setHistory(next);
    setPendingFragment(null);
    setPrompt(null);
  }, []);

  const openResolved = useCallback(
    (path: string, reference: string, newTab: boolean) => {
      if (!newTab && detectFormat(path) === 'html') navigate(path, referenceFragment(reference));
      else live.current.onOpenPath(path, newTab ? { background: true } : undefined);
    },
    [navigate],
  );

  const handleHref = useCallback(
    async (reference: string, newTab: boolean) => {
      const value = reference.trim();
      // A script address belongs to the page's own handlers, which have run by now.
      if (!value || value.startsWith('#') || /^javascript:/i.test(value)) return;
      if (!isRelativeReference(value)) {
        void openAddress(value, newTab).catch(() => setPrompt({ href: value, reason: REFUSED_LINK, title: 'Link not opened' }));
        return;
      }
      let path: string | null = linkCache.current.get(value) ?? null;
      if (!path) {
        const granted = await grantRelativeFile(activePage, withoutQuery(value), entryPath).catch(() => null);
        path = typeof granted === 'string' && granted ? granted : null;
        if (!path) {
          setPrompt({ href: value, reason: UNRESOLVED_LINK, title: 'Linked file not found' });
          return;
        }
        linkCache.current.set(value, path);
      }
      openResolved(path, value, newTab);
    },
    [activePage, entryPath, openResolved],
  );

  const locate = useCallback(async () => {
    if (!prompt) return;
    const path = await openFileDialog().catch(() => null);
    if (!path) return;
    linkCache.current.set(prompt.href, path);
    setPrompt(null);
    openResolved(path, prompt.href, false);
  }, [prompt, openResolved]);

  // ---- the frame's messages -----------------------------------------------------------------

  const { resolveFindResult } = usePreviewFind({
    frame,
    session: sessionId,
    enabled: active && interactive && !drawerOpen && !buildError,
    kind: 'html-preview',
    protocol: frameProtocol,
    registerSearchProvider,
  });

  const showBadge = useCallback((percent: number) => setBadge(`${Math.round(percent)}%`), []);
  useEffect(() => {
    if (!badge) return;
    const timer = window.setTimeout(() => setBadge(null), 900);
    return () => window.clearTimeout(timer);
  }, [badge]);

  const frameOffset = useCallback((x: number, y: number) => {
    const box = frame?.getBoundingClientRect();
    return { x: (box?.left ?? 0) + x, y: (box?.top ?? 0) + y };
  }, [frame]);

  useEffect(() => {
    if (!interactive) return;
    const onMessage = (event: MessageEvent) => {
      const message = readFrameMessage(event, frame?.contentWindow, sessionId);
      if (!message) return;
      switch (message.type) {
        case 'scroll':
          scrollY.current = message.y;
          live.current.onPreviewScroll?.(message.y);
          break;
        case 'zoom':
          showBadge(message.percent);
          break;
        case 'find-open':
          live.current.onRequestFind?.();
          break;
        case 'find-result':
          resolveFindResult(message.requestId, { count: message.count, activeIndex: message.activeIndex });
          break;
        case 'inspect-menu': {
          lastTarget.current = message.target;
          setMenu({ target: message.target, ...frameOffset(message.x, message.y) });
          break;
        }
        case 'context-target':
          lastTarget.current = message.target;
          break;
        case 'link':
          void handleHref(message.href, message.newTab);
          break;
      }
    };
    window.addEventListener('message', onMessage);
    return () => window.removeEventListener('message', onMessage);
  }, [interactive, frame, sessionId, resolveFindResult, handleHref, showBadge, frameOffset]);

  // ---- View source --------------------------------------------------------------------------

  const ranges = useMemo(() => textRanges(pageText), [pageText]);
  const applySelection = useCallback(() => {
    const handle = editor.current;
    const selection = pendingSelection.current;
    if (!handle || !selection) return;
    pendingSelection.current = null;
    handle.select(selection.start, selection.end);
  }, []);

  const viewSource = useCallback(
    (target: ContextTarget | null) => {
      if (!target) return;
      const found = locateSource(ranges, target);
      setDrawerOpen(true);
      if (interactive) {
        window.setTimeout(() => postToFrame(frame, sessionId, 'scroll-to-inspect'), 80);
        window.setTimeout(() => postToFrame(frame, sessionId, 'scroll-to-inspect'), 260);
      }
      if (!found) return;
      pendingSelection.current = found;
      if (editor.current) requestAnimationFrame(applySelection);
    },
    [ranges, interactive, frame, sessionId, applySelection],
  );

  const onEditorReady = useCallback(
    (handle: TextEditorHandle | null) => {
      editor.current = handle;
      if (handle && pendingSelection.current) requestAnimationFrame(() => requestAnimationFrame(applySelection));
    },
    [applySelection],
  );

  // ---- page events and host menu events -----------------------------------------------------

  const selectAllInFrame = interactive && !drawerOpen && !buildError;
  useEffect(() => {
    if (!active) return;
    const selectAll = (event: Event) => {
      if (!selectAllInFrame) return;
      event.preventDefault();
      window.getSelection()?.removeAllRanges();
      postToFrame(frame, sessionId, 'select-all');
    };
    const key = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey || event.key.toLowerCase() !== 'a') return;
      const origin = event.target as HTMLElement | null;
      if (origin && (origin.closest?.('input, textarea, select, [contenteditable=""], [contenteditable="true"], .cm-editor') || origin.isContentEditable)) return;
      if (!selectAllInFrame) return;
      event.preventDefault();
      event.stopPropagation();
      selectAll(event);
    };
    window.addEventListener('keydown', key, true);
    const offs = [
      onPageEvent('paperlark:html-select-all', (_detail, event) => selectAll(event)),
      onPageEvent('paperlark:html-toggle-source', () => setDrawerOpen((open) => { if (open) setExpanded(false); return !open; })),
      onPageEvent('paperlark:html-reload', reload),
    ];
    return () => {
      window.removeEventListener('keydown', key, true);
      offs.forEach((off) => off());
    };
  }, [active, selectAllInFrame, frame, sessionId, reload]);

  useEffect(() => {
    if (!active) return;
    const pending = [
      onContextViewSource(() => viewSource(lastTarget.current)),
      onContextOpenLinkTab(() => {
        if (lastTarget.current?.href) void handleHref(lastTarget.current.href, true);
      }),
      onContextOpenLinkExternal(() => {
        if (lastTarget.current?.href) void openExternal(lastTarget.current.href).catch(() => {});
      }),
    ];
    return () => pending.forEach((off) => void off.then((stop) => stop()).catch(() => {}));
  }, [active, viewSource, handleHref]);

  // ---- drawer -------------------------------------------------------------------------------

  const startResize = (event: React.PointerEvent<HTMLDivElement>) => {
    const row = rowRef.current;
    if (!row) return;
    event.preventDefault();
    const move = (e: PointerEvent) => {
      const box = row.getBoundingClientRect();
      setDrawerWidth(Math.max(280, Math.min(box.right - e.clientX, box.width - 360)));
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  const onEdit = useCallback(
    (next: string) => {
      if (activePage === entryPath) live.current.onChange(next);
      else live.current.onPageChange?.(entryPath, activePage, next);
    },
    [activePage, entryPath],
  );
  const save = useCallback(() => void live.current.onSavePage?.(entryPath, activePage), [entryPath, activePage]);
  const name = baseName(activePage);

  const drawer = drawerOpen && (
    <div className="pk-html-drawer" style={expanded ? undefined : { width: drawerWidth }} data-pk-html-drawer="">
      {loaded ? (
        <TextEditor
          key={activePage}
          text={pageText}
          onChange={onEdit}
          onSave={save}
          language="html"
          mono
          registerSearchProvider={active ? registerSearchProvider : undefined}
          findBar={props.findBar}
          initialViewState={editorStates.current.get(activePage) ?? null}
          onViewStateChange={(state) => editorStates.current.set(activePage, state)}
          onEditorReady={onEditorReady}
          ariaLabel="HTML source"
          sourceToolbarActions={
            <>
              <ToolbarButton
                label={expanded ? 'Restore HTML split' : 'Expand HTML source'}
                tooltip={expanded ? 'Restore split' : 'Expand source'}
                onAct={() => setExpanded((e) => !e)}
              >
                {expanded ? '⇥' : '⇤'}
              </ToolbarButton>
              <span className={dirty ? 'pk-html-save is-dirty' : 'pk-html-save'}>
                <ToolbarButton label="save" tooltip={`Save ${name}`} onAct={save}>
                  save
                </ToolbarButton>
              </span>
              <ToolbarButton label="discard" tooltip={`Discard ${name}`} disabled={!dirty} onAct={() => live.current.onDiscardPage?.(entryPath, activePage)}>
                discard
              </ToolbarButton>
            </>
          }
        />
      ) : (
        <div className="pk-html-loading">Loading source…</div>
      )}
    </div>
  );

  const width = VIEWPORT_WIDTHS[effective];
  const frameElement = interactive ? (
    buildError ? (
      <MessagePanel title="Preview failed">{buildError}</MessagePanel>
    ) : (
      <iframe
        key={rebuild}
        ref={setFrame}
        className="pk-html-frame"
        title="Interactive HTML preview"
        sandbox="allow-scripts"
        srcDoc={interactiveDoc}
        data-pk-html-frame="interactive"
      />
    )
  ) : (
    <SafeFrame
      key={`${activePage}:${rebuild}`}
      text={loaded ? (buildText ?? '') : ''}
      pagePath={activePage}
      rootPath={entryPath}
      colours={colours}
      themeKey={themeKey}
      findEnabled={active && !drawerOpen}
      registerSearchProvider={registerSearchProvider}
      onRequestFind={props.onRequestFind}
      onLink={(href, newTab) => void handleHref(href, newTab)}
      onContextMenu={(target, x, y) => {
        lastTarget.current = target;
        setMenu({ target, x, y });
      }}
      onZoom={showBadge}
      onFrame={setFrame}
    />
  );

  const backToTop = !drawerOpen && !buildError && (
    <button
      type="button"
      className="pk-html-top"
      aria-label="Back to top"
      title="Back to top"
      onClick={() => {
        if (interactive) {
          postToFrame(frame, sessionId, 'scroll-top');
          scrollY.current = 0;
          live.current.onPreviewScroll?.(0);
        } else {
          const reduce = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches;
          frame?.contentWindow?.scrollTo({ top: 0, behavior: reduce ? 'auto' : 'smooth' });
          if (frame?.contentDocument?.documentElement) frame.contentDocument.documentElement.scrollTop = 0;
        }
      }}
    >
      ↑
    </button>
  );

  return (
    <div className="pk-html-view" data-pk-html-view={interactive ? 'interactive' : 'safe'} data-pk-active-page={activePage}>
      <PreviewToolbar
        address={activePage}
        dirty={dirty}
        onBack={() => go(-1)}
        onForward={() => go(1)}
        canBack={history.index > 0}
        canForward={history.index < history.pages.length - 1}
        onReload={reload}
        viewport={effective}
        onViewport={(v) => setPreset(v === 'Desktop' ? 'auto' : v)}
        toggle={{
          label: 'Toggle source',
          text: 'source',
          active: drawerOpen,
          onAct: () => {
            if (drawerOpen) setExpanded(false);
            setDrawerOpen(!drawerOpen);
          },
        }}
      />
      <div className="pk-html-row" ref={rowRef}>
        {!(drawerOpen && expanded) && (
          <div className="pk-html-area" data-pk-viewport={effective}>
            {width === null ? (
              frameElement
            ) : (
              <div className="pk-html-stage">
                <div className="pk-html-device" style={{ width }}>
                  {frameElement}
                </div>
              </div>
            )}
            {curtain && <div className="pk-html-curtain" aria-hidden="true" />}
            {badge && <div className="pk-html-badge">{badge}</div>}
            {backToTop}
            {prompt && <BlockedLinkPrompt {...prompt} onLocate={() => void locate()} onDismiss={() => setPrompt(null)} />}
          </div>
        )}
        {drawerOpen && !expanded && (
          <div className="pk-html-divider" role="separator" aria-orientation="vertical" aria-label="Resize source drawer" onPointerDown={startResize} />
        )}
        {drawer}
      </div>
      {menu && (
        <ContextMenu
          menu={menu}
          onClose={() => setMenu(null)}
          onOpenLink={(href) => void handleHref(href, true)}
          onViewSource={viewSource}
          onDevtools={() => void openDevtools().catch(() => {})}
        />
      )}
    </div>
  );
}

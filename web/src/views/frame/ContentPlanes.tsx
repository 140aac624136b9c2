/// The content area: one plane per open tab (only the active one visible), each routed to its
/// renderer by format, plus the zoom wheel and its indicator.
import { memo, type ReactNode, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { logEvent } from '../../model/diagnostics';
import { sendPageEvent } from '../../model/pageEvents';
import { ErrorBoundary } from '../ErrorBoundary';
import type { ViewMode } from '../../model/document';
import type { PrintMarkup } from '../../model/documentPrint';
import type { DocRecord, DocumentController } from '../../model/controller/DocumentController';
import { useEditText } from '../../model/controller/editStore';
import type { ImageSaver } from '../../model/controller/imageSaving';
import { isTextLike, isUntitledPath } from '../../model/rules';
import { hasRendererModule, loadedRenderer, loadRenderer, prefetchFor, VIEW_LABELS } from '../../renderers/registry';
import { useControllerState } from '../../model/controller/useController';
import type { WordMenuApi } from './frameStore';
import { countRender } from './renderCount';
import { useFindHost } from '../../find/FindHost';
import { searchRegistry } from '../../find/registry';
import type { SearchProvider } from '../../find/types';


export function NotBuilt({ format, text }: { format: DocRecord['format']; text?: string }) {
  const label = VIEW_LABELS[format];
  return (
    <div className="pk-not-built" data-pk-not-built={format}>
      <div className="pk-notice" role="note">
        {`The ${label} view is not built into this version of Paperlark yet, so this document can't be shown here.`}
        {text !== undefined && ' Its text is shown below as plain source.'}
      </div>
      {text !== undefined && <pre className="pk-raw-source">{text}</pre>}
    </div>
  );
}

export function EncodingNotice({ doc }: { doc: DocRecord }) {
  if (!isTextLike(doc.format) || isUntitledPath(doc.path)) return null;
  if (doc.lossy) {
    return (
      <div className="pk-notice is-warning" role="note" data-pk-encoding-notice="lossy">
        {`This file couldn\u2019t be decoded cleanly even after detecting its encoding (${doc.encoding}); some bytes were shown as replacement characters. Keep a backup if the exact bytes matter.`}
      </div>
    );
  }
  if (doc.encoding !== 'UTF-8') {
    return (
      <div className="pk-notice" role="note" data-pk-encoding-notice="detected">
        {`Detected ${doc.encoding} encoding. Paperlark preserves it when you save (it switches to UTF-8 only if you add characters that encoding can\u2019t represent).`}
      </div>
    );
  }
  return null;
}

/**
 * The renderer of `format` once its module is in (at once when it is in already), null until
 * then. It comes as a change of state, not through Suspense: React holds back content that
 * resolves soon after a fallback was shown for up to 300 ms, which kept a document's first text
 * off the screen after it was ready.
 */
function useRenderer(format: DocRecord['format']): ReturnType<typeof loadedRenderer> {
  const [failed, setFailed] = useState<{ format: string; error: unknown } | null>(null);
  const [, setLoaded] = useState(0);
  const component = loadedRenderer(format);
  useEffect(() => {
    if (component) return;
    let live = true;
    loadRenderer(format).then(
      () => live && setLoaded((n) => n + 1),
      (error: unknown) => live && setFailed({ format, error: error ?? new Error('the view could not be loaded') }),
    );
    return () => {
      live = false;
    };
  }, [format, component]);
  // A module that failed to load is reported by the plane's error boundary.
  if (failed?.format === format) throw failed.error;
  return component;
}

interface PlaneProps {
  doc: DocRecord;
  active: boolean;
  view: ViewMode;
  controller: DocumentController;
  registerWordMenu?: (path: string, api: WordMenuApi | null) => void;
  /** The find bar, for the active tab's renderer while it lays the bar out itself. */
  findBar?: ReactNode;
}

/** One tab's plane. It re-renders only when its record, view, activity or its own text changes. */
export const Plane = memo(function Plane({ doc, active, view, controller, registerWordMenu, findBar }: PlaneProps) {
  const text = useEditText(controller.edits, doc.path, doc.content);
  const ref = useRef<HTMLDivElement>(null);
  countRender(`Plane:${doc.path}`);
  const pages = controller.pages;
  const htmlPages = useSyncExternalStore(pages.store.subscribe, () => (doc.format === 'html' ? pages.entry(doc.path) : null));
  const scrolls = doc.format !== 'pdf' && doc.format !== 'web';

  // A draft is for typing: its text takes the focus when its tab comes to the front, unless the
  // find bar brought it there and holds the focus.
  useEffect(() => {
    if (!active || !isUntitledPath(doc.path)) return;
    const frame = requestAnimationFrame(() => {
      if (!document.activeElement?.closest('[data-pk-find-bar]')) ref.current?.querySelector<HTMLElement>('textarea, .cm-content')?.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [active, doc.path]);

  // The scrolling element is the plane itself or the one a renderer marks with data-document-scroll.
  // A text that opened by its first lines tries again once the whole text is in.
  const partial = doc.restToken !== undefined;
  useLayoutEffect(() => {
    if (!active || !scrolls) return;
    const meta = controller.viewMeta.get(doc.path);
    const target = typeof meta?.scroll === 'number' ? meta.scroll : 0;
    let frame = 0;
    let tries = 0;
    const restore = () => {
      const plane = ref.current;
      if (!plane) return;
      const scroller = plane.querySelector<HTMLElement>('[data-document-scroll]') ?? plane;
      // Short of the whole text, a place further down is not there yet (and a clamped scroll
      // would be recorded as the new place): the rest brings it.
      if (partial && target > scroller.scrollHeight - scroller.clientHeight) return;
      scroller.scrollTop = target;
      // A renderer that is still loading has no height yet: try again on later frames.
      if (Math.abs(scroller.scrollTop - target) > 1 && tries++ < 60) frame = requestAnimationFrame(restore);
    };
    frame = requestAnimationFrame(restore);
    return () => cancelAnimationFrame(frame);
  }, [active, scrolls, controller, doc.path, partial]);

  // A closed tab's provider goes with it.
  useEffect(() => () => searchRegistry.drop(doc.path), [doc.path]);

  const callbacks = useMemo(
    () => ({
      onChange: (next: string) => controller.onTxtChange(doc.path, doc.content, next),
      onSave: () => {
        const current = controller.find(doc.path);
        if (current) void controller.onSave(current);
      },
      onOpenPath: (path: string, options?: { background?: boolean }) => void controller.open(path, options),
      registerSearchProvider: searchRegistry.callbackFor(doc.path),
      onViewState: (patch: Record<string, unknown>) => controller.onViewState(doc.path, patch),
      onDocxChange: () => controller.markDocxDirty(doc.path),
      onImageChange: () => controller.markImageDirty(doc.path),
      onOpenSibling: (to: string) => void controller.openImageSibling(doc.path, to),
      registerMenu: (api: WordMenuApi | null) => registerWordMenu?.(doc.path, api),
      onDocxSave: (bytes: ArrayBuffer) => void controller.onDocxSave(doc.path, bytes),
      onDocxPrint: (pages: PrintMarkup) => {
        const current = controller.find(doc.path);
        if (current) void controller.onPrint(current, pages);
      },
      registerSave: (saver: (() => Promise<ArrayBuffer | null>) | null) => controller.registerWordSaver(doc.path, saver),
      registerImageSave: (saver: ImageSaver | null) => controller.registerImageSaver(doc.path, saver),
    }),
    [controller, doc.path, doc.content, registerWordMenu],
  );

  let body: React.ReactNode;
  if (!hasRendererModule(doc.format)) {
    body = <NotBuilt format={doc.format} text={isTextLike(doc.format) ? text : undefined} />;
  } else {
    body = <PlaneView doc={doc} view={view} active={active} text={text} callbacks={callbacks} findBar={findBar} controller={controller} htmlPages={htmlPages} />;
  }

  return (
    <div
      ref={ref}
      className={`pk-plane${active ? ' is-active' : ''} is-${doc.format}`}
      id={active ? 'pk-main-content' : undefined}
      data-pk-plane={doc.tabKey}
      data-pk-path={doc.path}
      data-document-scroll={active ? '' : undefined}
      hidden={!active}
      inert={!active}
      tabIndex={-1}
      onScrollCapture={
        active && scrolls
          ? (event) => {
              const target = event.target as HTMLElement;
              if (target === event.currentTarget || target.hasAttribute?.('data-document-scroll')) controller.onScroll(doc.path, target.scrollTop);
            }
          : undefined
      }
    >
      <EncodingNotice doc={doc} />
      <ErrorBoundary label={`${doc.displayName || doc.format} viewer`} resetKey={`${doc.path}:${doc.format}`}>
        {body}
      </ErrorBoundary>
    </div>
  );
});

type Callbacks = Parameters<typeof rendererProps>[4];

/** A plane's renderer with its props, or the loading skeleton while its module comes in. */
function PlaneView({
  doc,
  view,
  active,
  text,
  callbacks,
  findBar,
  controller,
  htmlPages,
}: {
  doc: DocRecord;
  view: ViewMode;
  active: boolean;
  text: string;
  callbacks: Callbacks;
  findBar?: ReactNode;
  controller: DocumentController;
  htmlPages: ReturnType<DocumentController['pages']['entry']> | null;
}) {
  const Renderer = useRenderer(doc.format);
  if (!Renderer) return <div className="pk-skeleton" aria-busy="true" aria-label="Loading view" />;
  const props = rendererProps(doc, view, active, text, callbacks);
  if (findBar) props.findBar = findBar;
  if (doc.format === 'html' && htmlPages) Object.assign(props, htmlPageProps(controller, doc.path, htmlPages));
  return <Renderer {...props} />;
}

/** The HTML view's page buffers and their operations (the other pages of the tab's site). */
function htmlPageProps(controller: DocumentController, entry: string, pages: ReturnType<DocumentController['pages']['entry']>): Record<string, unknown> {
  const buffers = controller.pages;
  return {
    pageBuffers: pages.pages,
    applyNonce: pages.applyNonce,
    dirtyPagePaths: buffers.dirtyPages(entry).map((p) => p.path),
    initialPreviewScrollY: pages.scrollY,
    onPreviewScroll: (y: number) => buffers.setScroll(entry, y),
    onEnsurePage: buffers.ensurePage,
    onPageChange: buffers.pageChange,
    onSetActivePage: buffers.setActivePage,
    onSavePage: buffers.savePage,
    onDiscardPage: buffers.discardPage,
    onReloadFromDisk: (path: string) => void controller.reload(path),
    onRequestFind: () => sendPageEvent('paperlark:open-find'),
  };
}

function rendererProps(
  doc: DocRecord,
  view: ViewMode,
  active: boolean,
  text: string,
  cb: {
    onChange: (t: string) => void;
    onSave: () => void;
    onOpenPath: (p: string, o?: { background?: boolean }) => void;
    registerSearchProvider: (provider: SearchProvider | null) => void;
    onViewState: (patch: Record<string, unknown>) => void;
    onDocxChange: () => void;
    onImageChange: () => void;
    onOpenSibling: (to: string) => void;
    registerMenu: (api: WordMenuApi | null) => void;
    onDocxSave: (bytes: ArrayBuffer) => void;
    onDocxPrint: (pages: PrintMarkup) => void;
    registerSave: (saver: (() => Promise<ArrayBuffer | null>) | null) => void;
    registerImageSave: (saver: ImageSaver | null) => void;
  },
): Record<string, unknown> {
  switch (doc.format) {
    case 'web':
      return { doc };
    case 'pdf':
      return { url: doc.assetUrl, active, initialView: doc.viewMeta, onViewState: active ? cb.onViewState : undefined, registerSearchProvider: cb.registerSearchProvider };
    case 'docx':
      return {
        url: doc.assetUrl,
        initialBase64: doc.assetUrl ? undefined : doc.content,
        onChange: cb.onDocxChange,
        onSave: cb.onDocxSave,
        onPrint: cb.onDocxPrint,
        registerSave: cb.registerSave,
        registerMenu: active ? cb.registerMenu : undefined,
        registerSearchProvider: cb.registerSearchProvider,
      };
    case 'image':
      return { doc, active, onChange: cb.onImageChange, onOpenSibling: cb.onOpenSibling, registerSave: cb.registerImageSave };
    case 'txt':
      // Only the first lines of a large file are in while the rest comes: nothing to edit yet.
      return {
        language: 'plain',
        text,
        onChange: cb.onChange,
        onSave: cb.onSave,
        registerSearchProvider: cb.registerSearchProvider,
        autoFocus: active && isUntitledPath(doc.path),
        readOnly: doc.restToken !== undefined,
      };
    case 'html':
      return { entryPath: doc.path, view, text, onChange: cb.onChange, registerSearchProvider: cb.registerSearchProvider, onOpenPath: cb.onOpenPath, active };
    default:
      return {
        text,
        showSource: view === 'source',
        devMode: false,
        documentPath: doc.path,
        onChange: cb.onChange,
        onSave: cb.onSave,
        registerSearchProvider: cb.registerSearchProvider,
        onOpenPath: cb.onOpenPath,
      };
  }
}

const PREFETCH_AFTER_MS = 1500;

/** All planes of the open tabs; a plane is created the first time its tab becomes active. */
export function ContentPlanes({ controller, registerWordMenu }: { controller: DocumentController; registerWordMenu?: (path: string, api: WordMenuApi | null) => void }) {
  const docs = useControllerState(controller, (s) => s.docs);
  const activePath = useControllerState(controller, (s) => s.activePath);
  const views = useControllerState(controller, (s) => s.views);
  const active = docs.find((d) => d.path === activePath) ?? null;
  countRender('ContentPlanes');
  const activeView = active ? (views[active.path] ?? 'preview') : null;

  useEffect(() => {
    if (!active) return;
    logEvent('viewer:route', `${active.format}:${activeView}:${active.displayName}`);
    // The views a tab may switch to load once its own view has had the time to show its text:
    // loaded with it, they held up its first paint.
    const timer = window.setTimeout(() => prefetchFor(active.format), PREFETCH_AFTER_MS);
    return () => window.clearTimeout(timer);
  }, [active?.format, activeView, active?.path]); // eslint-disable-line react-hooks/exhaustive-deps

  const findTabs = useMemo(() => docs.map((d) => ({ path: d.path, name: d.displayName, format: d.format, view: views[d.path] })), [docs, views]);
  const activateTab = useCallback((path: string) => controller.activate(path), [controller]);
  const find = useFindHost({ tabs: findTabs, activePath, activate: activateTab });

  return (
    <>
      {docs.map((doc) =>
        doc.path === activePath || controller.visited.has(doc.path) ? (
          <Plane
            key={doc.tabKey}
            doc={doc}
            active={doc.path === activePath}
            view={views[doc.path] ?? 'preview'}
            controller={controller}
            registerWordMenu={registerWordMenu}
            findBar={doc.path === activePath ? find.findBar : undefined}
          />
        ) : null,
      )}
      {find.host}
    </>
  );
}

/// The Word pane: loads the document's bytes, themes the Word component with the interface's
/// colours, gives it the pane's toolbar, and wires the shell's save, menu and find.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { EditorView } from 'prosemirror-view';
import type { SearchProvider } from '../../find/types';
import { useSettings } from '../../model/settings/SettingsProvider';
import { resolveTheme } from '../../model/settings/themes';
import { WordDocumentEditor } from '../../wordEditor/WordDocumentEditor';
import type { WordCommandName, WordDocumentHandle, WordPrintPages, WordToolbarContext } from '../../wordEditor/types';
import { createDocxFind } from './docxFind';
import { GUARD_CHECKS, GUARD_EVERY_MS, GUARD_FIRST_MS, guardCheck } from './guard';
import { PageSetupDialog } from './PageSetup';
import { docxThemeCss } from './theme';
import type { SectionSize } from '../../wordEditor/schema';
import { WordToolbar, zoomStep } from './WordToolbar';
import './docx.css';

export interface WordMenuActions {
  save: () => void;
  print: () => void;
  pageSetup: () => void;
  format: (command: WordCommandName) => void;
  insertTable: (rows: number, columns: number) => void;
  insertImage: () => void;
  insertPageBreak: () => void;
  insertTOC: () => void;
}

export interface DocxPaneProps {
  url?: string;
  initialBase64?: string;
  onSave?: (bytes: ArrayBuffer) => void;
  /** Prints the pages that the pane laid out (the shell puts them on paper). */
  onPrint?: (pages: WordPrintPages) => void;
  onChange?: () => void;
  registerSave?: (saver: (() => Promise<ArrayBuffer | null>) | null) => void;
  registerMenu?: (menu: WordMenuActions | null) => void;
  registerSearchProvider?: (provider: SearchProvider | null) => void;
  findBar?: ReactNode;
}

type Load = { state: 'none' } | { state: 'loading' } | { state: 'failed'; message: string } | { state: 'ready'; bytes: ArrayBuffer };

function decodeBase64(text: string): ArrayBuffer {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}

/** The saver's answer as an array buffer: a blob is read, a byte array's own bytes copied out. */
export async function toArrayBuffer(out: unknown): Promise<ArrayBuffer | null> {
  if (out instanceof ArrayBuffer) return out;
  if (out instanceof Uint8Array) return out.slice().buffer;
  if (typeof Blob !== 'undefined' && out instanceof Blob) return out.arrayBuffer();
  return null;
}

export default function DocxPane({ url, initialBase64, onSave, onPrint, onChange, registerSave, registerMenu, registerSearchProvider, findBar }: DocxPaneProps) {
  const [load, setLoad] = useState<Load>({ state: 'none' });
  const [fallback, setFallback] = useState<string | null>(null);
  const [outline, setOutline] = useState(false);
  const [pageSetup, setPageSetup] = useState<{ current: SectionSize; apply: (next: SectionSize) => void } | null>(null);
  const handle = useRef<WordDocumentHandle>(null);
  const root = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<EditorView | null>(null);
  const { settings } = useSettings();
  const props = useRef({ onSave, onChange, onPrint });
  props.current = { onSave, onChange, onPrint };

  useEffect(() => {
    setFallback(null);
    setView(null);
    if (initialBase64 !== undefined && initialBase64 !== '') {
      try {
        setLoad({ state: 'ready', bytes: decodeBase64(initialBase64) });
      } catch (error) {
        setLoad({ state: 'failed', message: `could not load Word document (${error instanceof Error ? error.message : String(error)})` });
      }
      return;
    }
    if (!url) {
      setLoad({ state: 'none' });
      return;
    }
    let live = true;
    setLoad({ state: 'loading' });
    fetch(url)
      .then(async (response) => {
        if (!response.ok) throw new Error(`could not load Word document (${response.status})`);
        const bytes = await response.arrayBuffer();
        if (live) setLoad({ state: 'ready', bytes });
      })
      .catch((error: unknown) => {
        if (live) setLoad({ state: 'failed', message: error instanceof Error ? error.message : String(error) });
      });
    return () => {
      live = false;
    };
  }, [url, initialBase64]);

  const saver = useCallback(async (): Promise<ArrayBuffer | null> => {
    const out = await handle.current?.save();
    return toArrayBuffer(out);
  }, []);

  const saveNow = useCallback(() => {
    void saver().then((bytes) => bytes && props.current.onSave?.(bytes));
  }, [saver]);

  useEffect(() => {
    if (!registerSave) return;
    registerSave(saver);
    return () => registerSave(null);
  }, [registerSave, saver]);

  useEffect(() => {
    if (!registerMenu) return;
    registerMenu({
      save: saveNow,
      print: () => {
        const pages = handle.current?.printPages();
        if (pages) props.current.onPrint?.(pages);
      },
      pageSetup: () => handle.current?.pageSetup(),
      format: (command) => handle.current?.format(command),
      insertTable: (rows, columns) => handle.current?.insertTable(rows, columns),
      insertImage: () => handle.current?.insertImage(),
      insertPageBreak: () => handle.current?.insertPageBreak(),
      insertTOC: () => handle.current?.insertTOC(),
    });
    return () => registerMenu(null);
  }, [registerMenu, saveNow]);

  // Find, once the component reports its editor view.
  useEffect(() => {
    if (!view || !registerSearchProvider) return;
    const provider = createDocxFind(view, (pos) => handle.current?.scrollToPosition(pos));
    registerSearchProvider(provider);
    return () => {
      provider.close();
      registerSearchProvider(null);
    };
  }, [view, registerSearchProvider]);

  // The blank-page guard.
  useEffect(() => {
    if (!view) return;
    const text = view.state.doc.textBetween(0, view.state.doc.content.size, '\n', '\n');
    let checks = 0;
    let timer = window.setTimeout(function check() {
      checks++;
      const pages = root.current?.querySelectorAll('.layout-page').length ?? 0;
      const shown = (root.current?.querySelector('.pk-we-doc') as HTMLElement | null)?.innerText?.trim() ?? '';
      const verdict = guardCheck(text, pages, shown);
      if (verdict === 'fallback') setFallback(text);
      if (verdict === 'wait' && checks < GUARD_CHECKS) timer = window.setTimeout(check, GUARD_EVERY_MS);
    }, GUARD_FIRST_MS);
    return () => clearTimeout(timer);
  }, [view]);

  // The find bar and the fallback sit below the toolbar, which wraps to a second row (or more) in
  // a narrow pane: its bottom edge is kept in a variable their placement uses.
  useEffect(() => {
    const pane = root.current;
    const toolbar = pane?.querySelector('.pk-docx-toolbar');
    if (!pane || !toolbar || typeof ResizeObserver === 'undefined') return;
    const place = () => pane.style.setProperty('--pk-docx-toolbar-bottom', `${Math.round(toolbar.getBoundingClientRect().bottom - pane.getBoundingClientRect().top)}px`);
    place();
    const observer = new ResizeObserver(place);
    observer.observe(toolbar);
    return () => observer.disconnect();
  }, [view]);

  // Ctrl or Cmd with the wheel zooms the pages.
  useEffect(() => {
    const el = root.current;
    if (!el) return;
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey && !event.metaKey) return;
      event.preventDefault();
      const h = handle.current;
      if (h) h.setZoom(zoomStep(h.getZoom(), event.deltaY < 0 ? 0.1 : -0.1));
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [load.state]);

  const themeCss = useMemo(() => {
    const theme = resolveTheme(settings.themeId);
    return docxThemeCss({ ...theme, mode: theme.mode, customPrimary: settings.customPrimary || undefined }, '.pk-docx-pane');
  }, [settings.themeId, settings.customPrimary]);

  const renderToolbar = useCallback((ctx: WordToolbarContext) => <WordToolbar ctx={ctx} outline={outline} onOutline={() => setOutline((v) => !v)} />, [outline]);
  const onEditorViewReady = useCallback((next: EditorView) => setView(next), []);
  const onComponentSave = useCallback((bytes: Uint8Array) => void toArrayBuffer(bytes).then((b) => b && props.current.onSave?.(b)), []);
  const onComponentChange = useCallback(() => props.current.onChange?.(), []);

  let body: ReactNode;
  if (load.state === 'none') body = <div className="pk-docx-message">Open via the desktop app.</div>;
  else if (load.state === 'loading') body = <div className="pk-docx-message">Loading…</div>;
  else if (load.state === 'failed') body = <div className="pk-docx-message is-error" role="alert">{`DOCX error: ${load.message}`}</div>;
  else
    body = (
      <WordDocumentEditor
        ref={handle}
        document={load.bytes}
        onSave={onComponentSave}
        onChange={onComponentChange}
        showOutline={outline}
        showOutlineButton={false}
        onEditorViewReady={onEditorViewReady}
        renderToolbar={renderToolbar}
        onError={(message) => setLoad({ state: 'failed', message: `could not load Word document (${message})` })}
        onPageSetup={(current, apply) => setPageSetup({ current, apply })}
      />
    );

  return (
    <div className="pk-docx-pane" ref={root} data-pk-docx-pane="">
      <style>{themeCss}</style>
      {body}
      {findBar && <div className="pk-docx-find">{findBar}</div>}
      {pageSetup && <PageSetupDialog current={pageSetup.current} onApply={pageSetup.apply} onClose={() => setPageSetup(null)} />}
      {fallback !== null && (
        <div className="pk-docx-fallback" role="note" aria-label="DOCX text fallback">
          <h2>DOCX text fallback</h2>
          <p>Paperlark could read text from this DOCX, but the editable page renderer produced a blank page. Showing extracted text read-only so the document is not mistaken for empty.</p>
          <pre>{fallback}</pre>
        </div>
      )}
    </div>
  );
}

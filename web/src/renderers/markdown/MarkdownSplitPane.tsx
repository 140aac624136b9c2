/// The pane of a Markdown tab: the reading view, and in the source view the source drawer beside it
/// (loaded on first use), with a divider to drag, the drawer's own toolbar actions, and the two
/// sides kept in step: scrolling either moves the other, a click in the reading view moves the
/// source to its block.
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import MarkdownPreview, { type PreviewSyncHandle } from './MarkdownPreview';
import type { SearchProvider } from '../../find/types';
import type { DrawerEditor, EditorViewState, SourceOutline } from '../../editor/drawer/sourceDrawerTypes';
import { useSplitResize } from '../../editor/drawer/useSplitResize';
import '../../editor/drawer/splitPane.css';
import { mayHaveHeadings, scanSourceHeadings } from './sourceOutline';
import { INITIAL_SPLIT_PERCENT, SyncMarker } from './splitSync';

const loadDrawer = () => import('../../editor/drawer/SourceDrawer');
const SourceDrawer = lazy(loadDrawer);
/** The drawer and the editor are fetched this long after a pane first shows, if not asked for before. */
const PREFETCH_DRAWER_MS = 1500;
const OUTLINE: SourceOutline = { mayHaveHeadings, headings: scanSourceHeadings };

export interface MarkdownPaneProps {
  text: string;
  documentPath?: string | null;
  showSource?: boolean;
  onChange?: (text: string) => void;
  onSave?: () => void;
  registerSearchProvider?: (provider: SearchProvider | null) => void;
  findBar?: React.ReactNode;
  onOpenPath?: (path: string) => void;
}

export default function MarkdownSplitPane({ text, documentPath, showSource = false, onChange, onSave, registerSearchProvider, findBar, onOpenPath }: MarkdownPaneProps) {
  const pane = useRef<HTMLDivElement>(null);
  const [split, setSplit] = useState(INITIAL_SPLIT_PERCENT);
  const [expanded, setExpanded] = useState(false);
  const [focusMode, setFocusMode] = useState(false);
  const [typewriter, setTypewriter] = useState(false);
  const startResize = useSplitResize(pane, setSplit);
  useEffect(() => {
    const timer = window.setTimeout(() => void loadDrawer().catch(() => {}), PREFETCH_DRAWER_MS);
    return () => window.clearTimeout(timer);
  }, []);

  // The editor while the drawer holds one, and its state when it last went away.
  const editor = useRef<DrawerEditor | null>(null);
  const viewState = useRef<EditorViewState | null>(null);
  const onEditor = useCallback((instance: DrawerEditor | null) => {
    editor.current = instance;
  }, []);
  const onViewState = useCallback((state: EditorViewState) => {
    viewState.current = state;
  }, []);

  // Scrolling in step. The marker says which side moved the other last, so that the scroll a jump
  // causes does not move the first side back.
  const marker = useMemo(() => new SyncMarker(), []);
  useEffect(() => () => marker.dispose(), [marker]);

  // Find follows the side the user is in: with the drawer shown, the source's provider while the
  // editor has the focus (taken, pressed or typed in), the reading view's after a press in it. The
  // editor taking the focus because a press in the reading view jumped it does not count; the bar's
  // own focus does not reach these handlers (it is rendered by the shell).
  const [previewProvider, setPreviewProvider] = useState<SearchProvider | null>(null);
  const [editorProvider, setEditorProvider] = useState<SearchProvider | null>(null);
  const [findSide, setFindSide] = useState<'source' | 'preview'>('source');
  useEffect(() => {
    if (showSource) setFindSide('source');
  }, [showSource]);
  const sourceSide = showSource && (expanded || findSide === 'source');
  const routed = (sourceSide ? editorProvider : previewProvider) ?? (showSource ? (editorProvider ?? previewProvider) : previewProvider);
  useEffect(() => {
    registerSearchProvider?.(routed);
  }, [registerSearchProvider, routed]);
  useEffect(() => () => registerSearchProvider?.(null), [registerSearchProvider]);
  const onSourceFocus = useCallback(() => {
    if (marker.origin !== 'preview') setFindSide('source');
  }, [marker]);
  const preview = useRef<PreviewSyncHandle>(null);
  const previewShown = useRef(true);
  previewShown.current = !(showSource && expanded);

  const jumpEditor = useCallback(
    (line: number) => {
      const instance = editor.current;
      if (!instance) return;
      marker.mark('preview');
      instance.jumpToLine(Math.max(1, Math.floor(line)));
    },
    [marker],
  );
  const onTopLine = useCallback(
    (line: number) => {
      if (marker.origin === 'preview' || !previewShown.current) return;
      preview.current?.revealLine(line, () => marker.mark('source'));
    },
    [marker],
  );
  const onPreviewLine = useCallback(
    (line: number) => {
      if (marker.origin === 'source' || !editor.current || editor.current.hasFocus()) return;
      jumpEditor(line);
    },
    [marker, jumpEditor],
  );

  const drawer = showSource;
  return (
    <div className={`pk-md-pane${drawer && expanded ? ' is-expanded' : ''}`} ref={pane}>
      <section className="pk-md-pane-preview" data-document-scroll="" hidden={drawer && expanded} onPointerDownCapture={drawer ? () => setFindSide('preview') : undefined}>
        <MarkdownPreview
          source={text}
          documentPath={documentPath}
          onOpenPath={onOpenPath}
          registerSearchProvider={setPreviewProvider}
          onSourceJump={drawer ? jumpEditor : undefined}
          onPreviewLineChange={drawer && !expanded ? onPreviewLine : undefined}
          syncRef={preview}
        />
      </section>
      {drawer && !expanded && (
        <div
          className="pk-md-divider"
          role="separator"
          aria-orientation="vertical"
          aria-label="Resize markdown source drawer"
          onPointerDown={startResize}
        />
      )}
      {drawer && (
        <section
          className="pk-md-pane-source"
          aria-label="Markdown source"
          style={expanded ? undefined : { width: `${split}%` }}
          onFocusCapture={onSourceFocus}
          onPointerDownCapture={onSourceFocus}
          onKeyDownCapture={onSourceFocus}
        >
          <Suspense fallback={<div className="pk-md-drawer-blank" />}>
            <SourceDrawer
              text={text}
              onChange={onChange}
              onSave={onSave}
              registerSearchProvider={setEditorProvider}
              findBar={findBar}
              viewState={viewState.current}
              onViewState={onViewState}
              onEditor={onEditor}
              onTopLine={onTopLine}
              onJump={jumpEditor}
              focusMode={focusMode}
              typewriter={typewriter}
              expanded={expanded}
              onFocusMode={setFocusMode}
              onTypewriter={setTypewriter}
              onExpanded={setExpanded}
              outline={OUTLINE}
              sourceName="markdown"
            />
          </Suspense>
        </section>
      )}
    </div>
  );
}

/// The pane of an MDX tab: the rendered preview, and in the source view the source drawer beside it
/// (loaded on first use) with a divider to drag. The preview is a frame, so the two sides do not
/// scroll in step; the outline still jumps the editor to a heading.
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import type { SearchProvider } from '../../find/types';
import type { DrawerEditor, EditorViewState } from '../../editor/drawer/sourceDrawerTypes';
import { INITIAL_SPLIT_PERCENT } from '../../editor/drawer/splitPercent';
import { useSplitResize } from '../../editor/drawer/useSplitResize';
import '../../editor/drawer/splitPane.css';
import MdxPreview from './MdxPreview';
import type { OpenPath } from './links';
import { MDX_OUTLINE } from './outline';
import './mdx.css';

const loadDrawer = () => import('../../editor/drawer/SourceDrawer');
const SourceDrawer = lazy(loadDrawer);
const PREFETCH_DRAWER_MS = 1500;
const ignore = () => {};

export interface MdxPaneProps {
  text: string;
  documentPath?: string | null;
  showSource?: boolean;
  onChange?: (text: string) => void;
  onSave?: () => void;
  registerSearchProvider?: (provider: SearchProvider | null) => void;
  findBar?: React.ReactNode;
  onOpenPath?: OpenPath;
}

export default function MdxSplitPane({ text, documentPath, showSource = false, onChange, onSave, registerSearchProvider, findBar, onOpenPath }: MdxPaneProps) {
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

  const editor = useRef<DrawerEditor | null>(null);
  const viewState = useRef<EditorViewState | null>(null);
  const onEditor = useCallback((instance: DrawerEditor | null) => {
    editor.current = instance;
  }, []);
  const onViewState = useCallback((state: EditorViewState) => {
    viewState.current = state;
  }, []);
  const jumpEditor = useCallback((line: number) => editor.current?.jumpToLine(Math.max(1, Math.floor(line))), []);

  // Find: the source's provider while the drawer is shown, the preview's otherwise.
  const [previewProvider, setPreviewProvider] = useState<SearchProvider | null>(null);
  const [editorProvider, setEditorProvider] = useState<SearchProvider | null>(null);
  const routed = showSource ? editorProvider : previewProvider;
  useEffect(() => {
    registerSearchProvider?.(routed);
  }, [registerSearchProvider, routed]);
  useEffect(() => () => registerSearchProvider?.(null), [registerSearchProvider]);

  const drawer = showSource;
  return (
    <div className={`pk-md-pane pk-mdx-pane${drawer && expanded ? ' is-expanded' : ''}`} ref={pane}>
      <section className="pk-md-pane-preview" hidden={drawer && expanded}>
        <MdxPreview source={text} documentPath={documentPath} onOpenPath={onOpenPath} registerSearchProvider={setPreviewProvider} />
      </section>
      {drawer && !expanded && (
        <div className="pk-md-divider" role="separator" aria-orientation="vertical" aria-label="Resize MDX source drawer" onPointerDown={startResize} />
      )}
      {drawer && (
        <section className="pk-md-pane-source" aria-label="MDX source" style={expanded ? undefined : { width: `${split}%` }}>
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
              onTopLine={ignore}
              onJump={jumpEditor}
              focusMode={focusMode}
              typewriter={typewriter}
              expanded={expanded}
              onFocusMode={setFocusMode}
              onTypewriter={setTypewriter}
              onExpanded={setExpanded}
              outline={MDX_OUTLINE}
              sourceName="MDX"
            />
          </Suspense>
        </section>
      )}
    </div>
  );
}

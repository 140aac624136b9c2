/// The image viewer: one picture with zoom and pan, steps through the pictures of its folder, and
/// a light editor whose edits live in an edit record until the shell saves (then the exporter
/// renders the record into the bytes that are written).
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import ReactCrop, { type PercentCrop } from 'react-image-crop';
import 'react-image-crop/dist/ReactCrop.css';
import { listSiblingImages } from '../../host';
import {
  applyEdit,
  defaultCrop,
  filterText,
  freshHistory,
  isEdited,
  normalizeCrop,
  redoEdit,
  resetEdits,
  stageSize,
  undoEdit,
  type Adjustments,
  type CropRect,
  type EditHistory,
  type ImageEditState,
  type ResizeSpec,
  type TextOverlay,
} from './editRecord';
import { exportImage, loadExportSource, type ExportResult } from './exportImage';
import { DEFAULT_FONT } from './fonts';
import { ImageToolbar, type Tool } from './ImageToolbar';
import { TextBar } from './TextBar';
import { AdjustBar, CropBar, ResizeBar } from './ToolPanels';
import {
  actualSize,
  fit,
  INITIAL_VIEW,
  isPannable,
  normalizeRotation,
  PAN_STEP,
  panBy,
  rotateView,
  settle,
  wheelFactor,
  zoomAround,
  zoomAroundCentre,
  ZOOM_STEP,
  type ImageViewState,
  type Size,
} from './viewMath';
import { addOverlayAt, isFormTarget, WheelSteps } from './viewerInput';
import './image.css';

const TextLayer = lazy(() => import('./TextLayer'));

export type Exporter = (extension?: string) => Promise<ExportResult>;

export interface ImageViewerProps {
  doc: { path: string; displayName: string; assetUrl?: string; content?: string };
  active: boolean;
  onChange?: () => void;
  registerSave?: (exporter: Exporter | null) => void;
  onOpenSibling?: (to: string) => void;
}

interface Shown {
  url: string;
  size: Size | null;
  /** The web view could not decode the picture: the frame says so instead of staying empty. */
  broken?: boolean;
}

const sizeOf = (img: HTMLImageElement): Size | null => (img.naturalWidth > 0 && img.naturalHeight > 0 ? { width: Math.max(1, img.naturalWidth), height: Math.max(1, img.naturalHeight) } : null);

export default function ImageViewer({ doc, active, onChange, registerSave, onOpenSibling }: ImageViewerProps) {
  const displayUrl = doc.assetUrl || doc.content || '';
  const exportSource = doc.content || displayUrl;

  const [shown, setShown] = useState<Shown>({ url: '', size: null });
  const [history, setHistory] = useState<EditHistory>(freshHistory);
  const [tool, setToolState] = useState<Tool>('view');
  const [pendingCrop, setPendingCrop] = useState<CropRect | null>(null);
  const [ratio, setRatio] = useState<number | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [view, setView] = useState<ImageViewState>(INITIAL_VIEW);
  const [frame, setFrame] = useState<Size>({ width: 0, height: 0 });
  const [siblings, setSiblings] = useState<string[]>([]);
  const [dragging, setDragging] = useState(false);

  const frameRef = useRef<HTMLDivElement>(null);
  const stageRef = useRef<HTMLDivElement>(null);
  const historyRef = useRef(history);
  historyRef.current = history;
  const overlayCounter = useRef(0);
  const sourceCache = useRef<{ source: string; image: Promise<HTMLImageElement> } | null>(null);

  const edits = history.current;
  const image = shown.size;
  const stage = useMemo<Size | null>(() => (image ? (tool === 'crop' ? image : stageSize(image, edits.crop)) : null), [image, tool, edits.crop]);
  const ready = !!image && frame.width > 0 && frame.height > 0;

  // ---- loading and switching: the next picture is decoded before it replaces the shown one ----
  useEffect(() => {
    if (!displayUrl || displayUrl === shown.url) return;
    let gone = false;
    const probe = new Image();
    probe.decoding = 'async';
    probe.src = displayUrl;
    void probe
      .decode()
      .then(
        () => false,
        () => true,
      )
      .then((broken) => {
        if (gone) return;
        setHistory(freshHistory());
        setToolState('view');
        setPendingCrop(null);
        setSelectedId(null);
        setView(INITIAL_VIEW);
        setShown({ url: displayUrl, size: sizeOf(probe), broken: broken && !sizeOf(probe) });
      });
    return () => {
      gone = true;
    };
  }, [displayUrl, shown.url]);

  // The shown picture may report another size than the probe did (or the probe failed).
  const onShownLoad = (event: React.SyntheticEvent<HTMLImageElement>) => {
    const size = sizeOf(event.currentTarget);
    const known = shown.size;
    if (!size || (known && known.width === size.width && known.height === size.height)) return;
    setShown((current) => ({ ...current, size, broken: false }));
    setView((v) => ({ ...INITIAL_VIEW, rotation: v.rotation }));
  };

  // ---- the frame's size, and keeping the view inside it -------------------------------------
  useEffect(() => {
    const element = frameRef.current;
    if (!element) return;
    const observer = new ResizeObserver(() => setFrame({ width: element.clientWidth, height: element.clientHeight }));
    observer.observe(element);
    setFrame({ width: element.clientWidth, height: element.clientHeight });
    return () => observer.disconnect();
  }, [displayUrl === '']); // eslint-disable-line react-hooks/exhaustive-deps

  // Also when the view turns with a tool (the crop tool shows the picture upright).
  useEffect(() => {
    if (stage) setView((v) => settle(v, frame, stage));
  }, [frame, stage, view.rotation]);

  // ---- edits ------------------------------------------------------------------------------
  const commit = useCallback(
    (next: EditHistory) => {
      if (next === historyRef.current) return;
      historyRef.current = next;
      setHistory(next);
      onChange?.();
    },
    [onChange],
  );
  const edit = useCallback((change: (current: ImageEditState) => ImageEditState) => commit(applyEdit(historyRef.current, change(historyRef.current.current))), [commit]);

  const setTool = (next: Tool) => {
    if (next === tool) return;
    // Leaving the crop tool other than by "apply" drops the pending crop.
    setPendingCrop(next === 'crop' && image ? (historyRef.current.current.crop ?? defaultCrop(image, ratio)) : null);
    setToolState(next);
    // The crop tool shows the picture upright (its rectangle is in the picture's own pixels).
    setView((v) => ({ ...v, rotation: next === 'crop' ? 0 : historyRef.current.current.rotation }));
    if (next === 'text' && historyRef.current.current.text.length === 0) addText();
  };

  const addText = () => {
    const current = historyRef.current.current;
    const overlay = addOverlayAt(current.text, current.crop, image, stage, `text-${Date.now().toString(36)}-${++overlayCounter.current}`, DEFAULT_FONT);
    edit((e) => ({ ...e, text: [...e.text, overlay] }));
    setSelectedId(overlay.id);
  };

  const patchOverlay = (id: string, patch: Partial<TextOverlay>) =>
    edit((e) => ({ ...e, text: e.text.map((o) => (o.id === id ? { ...o, ...patch } : o)) }));
  const writeOverlay = (overlay: TextOverlay) => edit((e) => ({ ...e, text: e.text.map((o) => (o.id === overlay.id ? overlay : o)) }));
  const deleteOverlay = (id: string) => {
    edit((e) => ({ ...e, text: e.text.filter((o) => o.id !== id) }));
    setSelectedId(null);
  };

  const rotate = (by: 90 | -90) => {
    edit((e) => ({ ...e, rotation: normalizeRotation(e.rotation + by) }));
    if (stage && tool !== 'crop') setView((v) => rotateView(v, by, frame, stage));
  };
  const flip = (axis: 'x' | 'y') => edit((e) => (axis === 'x' ? { ...e, flipX: !e.flipX } : { ...e, flipY: !e.flipY }));
  const adjust = (key: keyof Adjustments, value: number) => edit((e) => ({ ...e, adjustments: { ...e.adjustments, [key]: value } }));
  const resize = (next: ResizeSpec) => edit((e) => ({ ...e, resize: next }));

  const afterHistoryMove = (next: EditHistory) => {
    commit(next);
    setView((v) => ({ ...v, rotation: tool === 'crop' ? 0 : next.current.rotation }));
    if (selectedId && !next.current.text.some((o) => o.id === selectedId)) setSelectedId(null);
  };
  const undo = () => afterHistoryMove(undoEdit(historyRef.current));
  const redo = () => afterHistoryMove(redoEdit(historyRef.current));
  const reset = () => {
    const edited = isEdited(historyRef.current.current);
    if (edited && !window.confirm('Reset all image edits?')) return;
    const next = resetEdits(historyRef.current);
    historyRef.current = next;
    setHistory(next);
    setToolState('view');
    setPendingCrop(null);
    setSelectedId(null);
    if (stage && image) setView(fit({ ...INITIAL_VIEW }, frame, stageSize(image, null)));
    onChange?.();
  };

  // ---- crop -------------------------------------------------------------------------------
  const chooseRatio = (next: number | null) => {
    setRatio(next);
    if (image) setPendingCrop(defaultCrop(image, next));
  };
  const applyCrop = () => {
    const crop = pendingCrop;
    setPendingCrop(null);
    setToolState('view');
    setView((v) => ({ ...v, rotation: historyRef.current.current.rotation }));
    if (crop) edit((e) => ({ ...e, crop }));
  };
  const leaveCrop = (clear: boolean) => {
    if (clear) edit((e) => ({ ...e, crop: null }));
    setTool('view');
  };
  const onCropChange = (_pixels: unknown, percent: PercentCrop) => {
    if (!image) return;
    setPendingCrop(
      normalizeCrop({ x: (percent.x / 100) * image.width, y: (percent.y / 100) * image.height, width: (percent.width / 100) * image.width, height: (percent.height / 100) * image.height }, image),
    );
  };

  // ---- the exporter -------------------------------------------------------------------------
  const sourceImage = useCallback((): Promise<HTMLImageElement> => {
    const cached = sourceCache.current;
    if (cached && cached.source === exportSource) return cached.image;
    const loading = loadExportSource(exportSource);
    sourceCache.current = { source: exportSource, image: loading };
    loading.catch(() => {
      if (sourceCache.current?.image === loading) sourceCache.current = null;
    });
    return loading;
  }, [exportSource]);

  useEffect(() => {
    if (!registerSave) return;
    if (!exportSource) {
      registerSave(null);
      return;
    }
    registerSave((extension = 'png') => exportImage(sourceImage(), edits, extension));
  }, [registerSave, exportSource, edits, sourceImage]);
  useEffect(() => () => registerSave?.(null), [registerSave]);

  // ---- siblings ---------------------------------------------------------------------------
  useEffect(() => {
    let gone = false;
    void listSiblingImages(doc.path)
      .then((list) => !gone && setSiblings(Array.isArray(list) ? list.filter((p): p is string => typeof p === 'string') : []))
      .catch(() => !gone && setSiblings([]));
    return () => {
      gone = true;
    };
  }, [doc.path]);
  const index = siblings.indexOf(doc.path);
  const many = siblings.length >= 2;
  const goSibling = useCallback(
    (step: 1 | -1) => {
      const target = index >= 0 ? siblings[index + step] : undefined;
      if (target) onOpenSibling?.(target);
    },
    [index, siblings, onOpenSibling],
  );

  const pannable = !!stage && isPannable(view, frame, stage);

  // ---- wheel (a native listener: it must be able to cancel the page's scroll) ------------------
  const wheelSteps = useRef(new WheelSteps());
  const latest = useRef({ view, frame, stage, pannable, tool, many, goSibling });
  latest.current = { view, frame, stage, pannable, tool, many, goSibling };
  useEffect(() => {
    const element = frameRef.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      const s = latest.current;
      const horizontal = event.shiftKey ? event.deltaY : event.deltaX;
      const sideways = event.shiftKey || Math.abs(event.deltaX) > Math.abs(event.deltaY);
      if (sideways && !s.pannable && s.tool === 'view' && s.many) {
        event.preventDefault();
        const step = wheelSteps.current.add(horizontal, performance.now());
        if (step) s.goSibling(step);
        return;
      }
      event.preventDefault();
      element.focus({ preventScroll: true });
      if (!s.stage) return;
      const box = element.getBoundingClientRect();
      const stageNow = s.stage;
      setView((v) => zoomAround(v, v.zoom * wheelFactor(event.deltaY), { x: event.clientX - box.left, y: event.clientY - box.top }, s.frame, stageNow));
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    return () => element.removeEventListener('wheel', onWheel);
  }, [displayUrl === '']); // eslint-disable-line react-hooks/exhaustive-deps

  // ---- pointer ----------------------------------------------------------------------------
  const drag = useRef<{ id: number; x: number; y: number } | null>(null);
  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || !pannable || tool === 'crop' || tool === 'text') return;
    if ((event.target as HTMLElement).closest('button, input, select')) return;
    drag.current = { id: event.pointerId, x: event.clientX, y: event.clientY };
    event.currentTarget.setPointerCapture(event.pointerId);
    setDragging(true);
  };
  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const start = drag.current;
    if (!start || start.id !== event.pointerId || !stage) return;
    const dx = event.clientX - start.x;
    const dy = event.clientY - start.y;
    drag.current = { ...start, x: event.clientX, y: event.clientY };
    setView((v) => panBy(v, dx, dy, frame, stage));
  };
  const endDrag = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (drag.current?.id !== event.pointerId) return;
    drag.current = null;
    setDragging(false);
  };
  const onDoubleClick = () => {
    if (tool !== 'view' || !stage) return;
    setView((v) => (v.mode === 'fit' ? actualSize(v, frame, stage) : fit(v, frame, stage)));
  };

  // ---- keys ---------------------------------------------------------------------------------
  const siblingKey = (event: KeyboardEvent | React.KeyboardEvent) =>
    many && tool === 'view' && !pannable && (event.key === 'ArrowLeft' || event.key === 'ArrowRight') && !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey && !isFormTarget(event.target);

  const onFrameKey = (event: React.KeyboardEvent<HTMLDivElement>) => {
    if (!stage || isFormTarget(event.target)) return;
    if (siblingKey(event)) return; // the window's listener steps to the sibling
    const key = event.key;
    let next: ((v: ImageViewState) => ImageViewState) | null = null;
    if (key === '+' || key === '=') next = (v) => zoomAroundCentre(v, v.zoom * ZOOM_STEP, frame, stage);
    else if (key === '-' || key === '_') next = (v) => zoomAroundCentre(v, v.zoom / ZOOM_STEP, frame, stage);
    else if (key === '0') next = (v) => actualSize(v, frame, stage);
    else if (key === 'f' || key === 'F') next = (v) => fit(v, frame, stage);
    else if (key === 'ArrowLeft') next = (v) => panBy(v, PAN_STEP, 0, frame, stage);
    else if (key === 'ArrowRight') next = (v) => panBy(v, -PAN_STEP, 0, frame, stage);
    else if (key === 'ArrowUp') next = (v) => panBy(v, 0, PAN_STEP, frame, stage);
    else if (key === 'ArrowDown') next = (v) => panBy(v, 0, -PAN_STEP, frame, stage);
    if (!next || event.ctrlKey || event.altKey || event.metaKey) return;
    event.preventDefault();
    setView(next);
  };

  const keyState = useRef({ siblingKey, goSibling, tool, selectedId, deleteOverlay });
  keyState.current = { siblingKey, goSibling, tool, selectedId, deleteOverlay };
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      const s = keyState.current;
      if (event.defaultPrevented) return;
      if (s.siblingKey(event)) {
        event.preventDefault();
        s.goSibling(event.key === 'ArrowLeft' ? -1 : 1);
        return;
      }
      if ((event.key === 'Delete' || event.key === 'Backspace') && s.tool === 'text' && s.selectedId && !isFormTarget(event.target)) {
        event.preventDefault();
        s.deleteOverlay(s.selectedId);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active]);

  // ---- the stage as the pointer sees it (for the caption canvas) -----------------------------------
  const toImage = useCallback(
    (clientX: number, clientY: number) => {
      const box = stageRef.current?.getBoundingClientRect();
      if (!box || !stage) return { x: 0, y: 0 };
      const v = latest.current.view;
      const dx = clientX - (box.left + box.width / 2);
      const dy = clientY - (box.top + box.height / 2);
      const turn = (-edits.rotation * Math.PI) / 180;
      let x = (dx * Math.cos(turn) - dy * Math.sin(turn)) / v.zoom;
      let y = (dx * Math.sin(turn) + dy * Math.cos(turn)) / v.zoom;
      if (edits.flipX) x = -x;
      if (edits.flipY) y = -y;
      return { x: x + stage.width / 2 + (edits.crop?.x ?? 0), y: y + stage.height / 2 + (edits.crop?.y ?? 0) };
    },
    [stage, edits.rotation, edits.flipX, edits.flipY, edits.crop],
  );

  if (!displayUrl) {
    return (
      <div className="pk-image-viewer" data-pk-image-viewer="">
        <div className="pk-notice" role="note">
          No image data.
        </div>
      </div>
    );
  }

  const cropping = tool === 'crop';
  const upright = cropping;
  const rotation = upright ? 0 : edits.rotation;
  const sx = !upright && edits.flipX ? -1 : 1;
  const sy = !upright && edits.flipY ? -1 : 1;
  const shift = !cropping && edits.crop ? { x: -edits.crop.x, y: -edits.crop.y } : { x: 0, y: 0 };
  const filter = filterText(edits.adjustments);
  const selected = edits.text.find((o) => o.id === selectedId) ?? null;
  const cursor = dragging ? 'grabbing' : pannable && !cropping && tool !== 'text' ? 'grab' : undefined;

  const picture = shown.url ? (
    <img
      className="pk-image-picture"
      src={shown.url}
      alt=""
      draggable={false}
      onLoad={onShownLoad}
      onError={() => setShown((current) => (current.size ? current : { ...current, broken: true }))}
      style={{ width: image?.width, height: image?.height, filter, left: shift.x, top: shift.y, position: cropping ? 'static' : 'absolute' }}
    />
  ) : null;

  return (
    <div className="pk-image-viewer" data-pk-image-viewer="">
      <ImageToolbar
        ready={ready}
        zoom={view.zoom}
        mode={view.mode}
        tool={tool}
        flipX={edits.flipX}
        flipY={edits.flipY}
        canUndo={history.undo.length > 0}
        canRedo={history.redo.length > 0}
        edited={isEdited(edits)}
        onFit={() => stage && setView((v) => fit(v, frame, stage))}
        onActual={() => stage && setView((v) => actualSize(v, frame, stage))}
        onZoomBy={(factor) => stage && setView((v) => zoomAroundCentre(v, v.zoom * factor, frame, stage))}
        onZoomTo={(percent) => stage && setView((v) => zoomAroundCentre(v, percent / 100, frame, stage))}
        onTool={setTool}
        onRotate={rotate}
        onFlip={flip}
        onUndo={undo}
        onRedo={redo}
        onReset={reset}
      />
      {tool === 'crop' && <CropBar ratio={ratio} onRatio={chooseRatio} onApply={applyCrop} onCancel={() => leaveCrop(false)} onClear={() => leaveCrop(true)} />}
      {tool === 'adjust' && <AdjustBar adjustments={edits.adjustments} onAdjust={adjust} />}
      {tool === 'resize' && <ResizeBar resize={edits.resize} onResize={resize} />}
      {tool === 'text' && <TextBar selected={selected} onAdd={addText} onPatch={(patch) => selected && patchOverlay(selected.id, patch)} onDelete={() => selected && deleteOverlay(selected.id)} />}
      <div className="pk-image-area">
        <div
          ref={frameRef}
          className="pk-image-frame"
          role="img"
          aria-label={doc.displayName}
          tabIndex={0}
          data-pk-image-frame=""
          style={{ cursor }}
          onKeyDown={onFrameKey}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={endDrag}
          onPointerCancel={endDrag}
          onDoubleClick={onDoubleClick}
        >
          {stage && (
            <div
              ref={stageRef}
              className="pk-image-stage"
              data-pk-image-stage=""
              style={{
                width: stage.width,
                height: stage.height,
                transform: `translate(-50%, -50%) translate(${view.offsetX}px, ${view.offsetY}px) rotate(${rotation}deg) scale(${view.zoom}) scale(${sx}, ${sy})`,
                overflow: cropping ? 'visible' : 'hidden',
              }}
            >
              {cropping && pendingCrop && image ? (
                <ReactCrop
                  crop={{ unit: '%', x: (pendingCrop.x / image.width) * 100, y: (pendingCrop.y / image.height) * 100, width: (pendingCrop.width / image.width) * 100, height: (pendingCrop.height / image.height) * 100 }}
                  onChange={onCropChange}
                  aspect={ratio ?? undefined}
                  minWidth={Math.max(1, 24 * view.zoom)}
                  minHeight={Math.max(1, 24 * view.zoom)}
                  keepSelection
                  ruleOfThirds
                  style={{ '--rc-drag-handle-size': `${12 / view.zoom}px`, '--rc-drag-bar-size': `${6 / view.zoom}px` } as React.CSSProperties}
                >
                  {picture}
                </ReactCrop>
              ) : (
                picture
              )}
              {!cropping && image && edits.text.length > 0 && (
                <div className="pk-image-overlays" style={{ left: shift.x, top: shift.y, width: image.width, height: image.height }}>
                  <Suspense fallback={null}>
                    <TextLayer
                      overlays={edits.text}
                      image={image}
                      interactive={tool === 'text'}
                      selectedId={tool === 'text' ? selectedId : null}
                      zoom={view.zoom}
                      onSelect={setSelectedId}
                      onWrite={writeOverlay}
                      toImage={toImage}
                    />
                  </Suspense>
                </div>
              )}
            </div>
          )}
        </div>
        {shown.broken && !stage && (
          <div className="pk-notice is-warning pk-image-broken" role="alert" data-pk-image-broken="">
            This image can't be shown: its data could not be decoded.
          </div>
        )}
        {stage && (
          <div className="pk-image-size" data-pk-image-size="">
            {`${stage.width} × ${stage.height}`}
          </div>
        )}
        {many && (
          <>
            <button type="button" className="pk-image-step is-previous" aria-label="Previous image" data-pk-tip="Previous image" disabled={index <= 0} onClick={() => goSibling(-1)}>
              ‹
            </button>
            <button type="button" className="pk-image-step is-next" aria-label="Next image" data-pk-tip="Next image" disabled={index < 0 || index >= siblings.length - 1} onClick={() => goSibling(1)}>
              ›
            </button>
            {index >= 0 && (
              <div className="pk-image-counter" data-pk-image-counter="">
                {`${index + 1} / ${siblings.length}`}
              </div>
            )}
          </>
        )}
      </div>
    </div>
  );
}


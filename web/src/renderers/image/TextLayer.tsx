/// The captions on the stage: a transparent Fabric.js canvas of the image's size with one text box
/// per overlay. Interactive only in the text tool; moving, scaling, turning or typing in a box
/// writes the overlay back, while updates coming from the record do not.
import { useEffect, useRef, useState } from 'react';
import type { Canvas, Textbox } from 'fabric';
import type { TextOverlay } from './editRecord';
import { resolveFont } from './fonts';
import type { Size } from './viewMath';

export interface TextLayerProps {
  overlays: readonly TextOverlay[];
  image: Size;
  interactive: boolean;
  selectedId: string | null;
  /** On-screen zoom, so that the handles keep their size on screen. */
  zoom: number;
  onSelect: (id: string | null) => void;
  onWrite: (overlay: TextOverlay) => void;
  /** A client point in image pixels (the stage is turned, scaled and mirrored on screen). */
  toImage: (clientX: number, clientY: number) => { x: number; y: number };
}

type FabricModule = typeof import('fabric');
let fabricModule: Promise<FabricModule> | null = null;
const loadFabric = () => (fabricModule ??= import('fabric'));

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

export function overlayFromBox(overlay: TextOverlay, box: Textbox, image: Size): TextOverlay {
  const width = Math.max(32, (box.width ?? overlay.width) * (box.scaleX ?? 1));
  const size = Math.max(8, (box.fontSize ?? overlay.size) * (box.scaleY ?? 1));
  return {
    ...overlay,
    text: box.text ?? overlay.text,
    x: clamp01((box.left ?? 0) / image.width),
    y: clamp01((box.top ?? 0) / image.height),
    width,
    size,
    color: typeof box.fill === 'string' ? box.fill : overlay.color,
    bold: String(box.fontWeight) !== '400' && box.fontWeight !== 'normal',
    angle: box.angle ?? 0,
  };
}

export default function TextLayer(props: TextLayerProps) {
  const host = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<Canvas | null>(null);
  const boxes = useRef(new Map<string, Textbox>());
  const fabricRef = useRef<FabricModule | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const applying = useRef(false);
  const [, setMounted] = useState(0);
  const force = () => setMounted((count) => count + 1);

  // One canvas per image size.
  useEffect(() => {
    let gone = false;
    const element = document.createElement('canvas');
    const mount = host.current;
    const made = boxes.current;
    void loadFabric().then((fabric) => {
      if (gone || !mount) return;
      fabricRef.current = fabric;
      mount.appendChild(element);
      const canvas = new fabric.Canvas(element, {
        width: props.image.width,
        height: props.image.height,
        enableRetinaScaling: false,
        selection: false,
        preserveObjectStacking: true,
        renderOnAddRemove: false,
      });
      // Pointer positions through the stage's own transform rather than the element's box.
      (canvas as unknown as { _getPointerImpl: (e: MouseEvent | TouchEvent) => InstanceType<FabricModule['Point']> })._getPointerImpl = (e) => {
        const point = 'touches' in e ? (e.touches[0] ?? e.changedTouches[0]) : e;
        const at = latest.current.toImage(point?.clientX ?? 0, point?.clientY ?? 0);
        return new fabric.Point(at.x, at.y);
      };
      const selected = () => {
        if (applying.current) return;
        const active = canvas.getActiveObject() as (Textbox & { pkId?: string }) | undefined;
        latest.current.onSelect(active?.pkId ?? null);
      };
      canvas.on('selection:created', selected);
      canvas.on('selection:updated', selected);
      canvas.on('selection:cleared', selected);
      const write = (target: unknown) => {
        if (applying.current) return;
        const box = target as Textbox & { pkId?: string };
        const overlay = latest.current.overlays.find((o) => o.id === box.pkId);
        if (!overlay) return;
        const next = overlayFromBox(overlay, box, latest.current.image);
        box.set({ scaleX: 1, scaleY: 1, width: next.width, fontSize: next.size });
        box.setCoords();
        latest.current.onWrite(next);
      };
      canvas.on('object:modified', (event) => write(event.target));
      canvas.on('text:changed', (event) => write(event.target));
      canvasRef.current = canvas;
      force();
    });
    return () => {
      gone = true;
      const canvas = canvasRef.current;
      canvasRef.current = null;
      made.clear();
      if (canvas) void canvas.dispose();
      mount?.replaceChildren();
    };
  }, [props.image.width, props.image.height]);

  // The record into the canvas.
  const canvas = canvasRef.current;
  useEffect(() => {
    const fabric = fabricRef.current;
    if (!canvas || !fabric) return;
    applying.current = true;
    const seen = new Set<string>();
    const handle = 10 / Math.max(0.05, props.zoom);
    for (const overlay of props.overlays) {
      seen.add(overlay.id);
      const options = {
        text: overlay.text,
        left: overlay.x * props.image.width,
        top: overlay.y * props.image.height,
        originX: 'center' as const,
        originY: 'center' as const,
        width: overlay.width,
        fontSize: overlay.size,
        fontFamily: resolveFont(overlay.fontFamily),
        fontWeight: overlay.bold ? 700 : 400,
        fill: overlay.color,
        angle: overlay.angle,
        textAlign: 'center' as const,
        scaleX: 1,
        scaleY: 1,
        cornerColor: '#d9803f',
        cornerStrokeColor: '#0f0f0e',
        borderColor: '#d9803f',
        transparentCorners: false,
        cornerSize: handle,
        padding: 4 / Math.max(0.05, props.zoom),
        borderScaleFactor: 1 / Math.max(0.05, props.zoom),
      };
      let box = boxes.current.get(overlay.id);
      if (!box) {
        box = new fabric.Textbox(overlay.text, options);
        (box as Textbox & { pkId?: string }).pkId = overlay.id;
        boxes.current.set(overlay.id, box);
        canvas.add(box);
      } else if (!box.isEditing) {
        box.set(options);
      } else {
        box.set({ ...options, text: box.text });
      }
      box.setCoords();
    }
    for (const [id, box] of boxes.current) {
      if (seen.has(id)) continue;
      canvas.remove(box);
      boxes.current.delete(id);
    }
    canvas.skipTargetFind = !props.interactive;
    const wanted = props.interactive && props.selectedId ? boxes.current.get(props.selectedId) : undefined;
    if (!wanted) canvas.discardActiveObject();
    else if (canvas.getActiveObject() !== wanted) canvas.setActiveObject(wanted);
    canvas.requestRenderAll();
    applying.current = false;
  }, [canvas, props.overlays, props.interactive, props.selectedId, props.image.width, props.image.height, props.zoom]);

  return <div ref={host} className="pk-image-text-layer" data-pk-image-text-layer="" style={{ pointerEvents: props.interactive ? 'auto' : 'none' }} />;
}

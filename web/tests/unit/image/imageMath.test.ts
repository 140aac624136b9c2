import { describe, expect, it } from 'vitest';
import { applyEdit, defaultCrop, defaultEdits, filterText, freshHistory, isEdited, normalizeCrop, redoEdit, resetEdits, undoEdit, type ImageEditState } from '../../../src/renderers/image/editRecord';
import { planExport, tooLargeMessage, wrapWords } from '../../../src/renderers/image/exportMath';
import { canvasFont, resolveFont } from '../../../src/renderers/image/fonts';
import { sizeEntry } from '../../../src/renderers/image/ToolPanels';
import { textSizeEntry } from '../../../src/renderers/image/TextBar';
import { addOverlayAt, WheelSteps } from '../../../src/renderers/image/viewerInput';
import { actualSize, clampView, fit, fitZoom, INITIAL_VIEW, isPannable, rotateView, zoomAround, type ImageViewState } from '../../../src/renderers/image/viewMath';
import { editedCopyName, imageSaveType } from '../../../src/model/controller/imageSaving';
import { interfaceFont } from '../../../src/model/settings/fonts';

const size = (width: number, height: number) => ({ width, height });

describe('fitting and the view', () => {
  it.each([
    [size(1000, 800), size(4000, 3000), 0, 0.25],
    [size(1000, 800), size(200, 100), 0, 1],
    [size(1000, 800), size(4000, 3000), 90, 0.2],
    [size(1000, 800), size(100000, 100), 0, 0.1],
    [size(0, 0), size(4000, 3000), 0, 1],
    [size(1000, 800), size(0, 0), 0, 1],
  ])('frame %o, stage %o, turned %i: fits at %f', (frame, stage, rotation, zoom) => {
    expect(fitZoom(frame, stage, rotation)).toBeCloseTo(zoom, 10);
  });

  it('zooming about a point keeps the image point under it, and stops at 10 % and 800 %', () => {
    const frame = size(1000, 800);
    const stage = size(4000, 3000);
    const under = (v: ImageViewState, p: { x: number; y: number }) => ({ x: (p.x - 500 - v.offsetX) / v.zoom, y: (p.y - 400 - v.offsetY) / v.zoom });
    let view = fit(INITIAL_VIEW, frame, stage);
    for (const [p, z] of [
      [{ x: 300, y: 200 }, 0.5],
      [{ x: 800, y: 700 }, 1.3],
      [{ x: 120, y: 640 }, 2],
      [{ x: 500, y: 400 }, 0.9],
    ] as const) {
      const next = zoomAround(view, z, p, frame, stage);
      expect(next.mode).toBe('free');
      expect(under(next, p).x).toBeCloseTo(under(view, p).x, 6);
      expect(under(next, p).y).toBeCloseTo(under(view, p).y, 6);
      view = next;
    }
    expect(zoomAround(view, 0.01, { x: 10, y: 10 }, frame, stage).zoom).toBe(0.1);
    expect(zoomAround(view, 50, { x: 10, y: 10 }, frame, stage).zoom).toBe(8);
  });

  it.each([
    // zoom, offsets in, offsets out (4000 × 3000 stage, 1000 × 800 frame)
    [0.25, [400, -300], [0, 0]],
    [0.5, [900, -900], [500, -350]],
    [0.5, [-120, 80], [-120, 80]],
    [1, [-5000, 5000], [-1500, 1100]],
  ])('at zoom %f the pan %o is held to %o', (zoom, [x, y], [ex, ey]) => {
    const view = clampView({ ...INITIAL_VIEW, zoom, offsetX: x!, offsetY: y!, mode: 'free' }, size(1000, 800), size(4000, 3000));
    expect([view.offsetX, view.offsetY]).toEqual([ex, ey]);
  });

  it('turning refits a fitted view and re-clamps a free one; actual size and pannable', () => {
    const frame = size(1000, 800);
    const stage = size(4000, 3000);
    const fitted = rotateView(fit(INITIAL_VIEW, frame, stage), 90, frame, stage);
    expect([fitted.zoom, fitted.rotation, fitted.mode]).toEqual([0.2, 90, 'fit']);
    expect(isPannable(fitted, frame, stage)).toBe(false);
    const free = rotateView({ ...INITIAL_VIEW, zoom: 0.5, offsetX: 500, offsetY: 350, mode: 'free' }, 90, frame, stage);
    expect([free.offsetX, free.offsetY, free.zoom]).toEqual([250, 350, 0.5]);
    const actual = actualSize(fitted, frame, stage);
    expect([actual.zoom, actual.mode, isPannable(actual, frame, stage)]).toEqual([1, 'actual', true]);
  });
});

describe('wheel steps through the folder', () => {
  it('steps at 60 units and then ignores sideways input for 320 ms', () => {
    const wheel = new WheelSteps();
    expect(wheel.add(59, 0)).toBeNull();
    expect(wheel.add(1, 10)).toBe(1);
    expect(wheel.add(120, 200)).toBeNull();
    expect(wheel.add(-30, 331)).toBeNull();
    expect(wheel.add(-30, 340)).toBe(-1);
  });
});

describe('crop rectangles', () => {
  it.each([
    [16 / 9, { x: 90, y: 269, width: 820, height: 461 }],
    [null, { x: 90, y: 90, width: 820, height: 820 }],
    [9 / 16, { x: 269, y: 90, width: 461, height: 820 }],
    [1, { x: 90, y: 90, width: 820, height: 820 }],
  ])('the default rectangle for ratio %s on 1000 × 1000 is %o', (ratio, rect) => {
    expect(defaultCrop(size(1000, 1000), ratio)).toEqual(rect);
  });

  it.each([
    [{ x: -5.4, y: 3.6, width: 100.4, height: 50.5 }, { x: 0, y: 4, width: 100, height: 51 }],
    [{ x: 150, y: 90, width: 120, height: 30 }, { x: 80, y: 70, width: 120, height: 30 }],
    [{ x: 10, y: 10, width: 0.2, height: 900 }, { x: 10, y: 0, width: 1, height: 100 }],
  ])('normalises %o to %o in a 200 × 100 image', (rect, out) => {
    expect(normalizeCrop(rect, size(200, 100))).toEqual(out);
  });
});

describe('the edit record', () => {
  const cropped: ImageEditState = { ...defaultEdits(), crop: { x: 1, y: 2, width: 30, height: 40 } };

  it('counts crops, turns, flips, adjustments and non-blank captions as edits, not the export size', () => {
    const overlay = addOverlayAt([], null, null, null, 't', 'inter');
    expect(isEdited(defaultEdits())).toBe(false);
    expect(isEdited({ ...defaultEdits(), resize: { mode: 'percent', value: 50 } })).toBe(false);
    expect(isEdited({ ...defaultEdits(), text: [{ ...overlay, text: '  ' }] })).toBe(false);
    expect(isEdited({ ...defaultEdits(), text: [overlay] })).toBe(true);
    expect(isEdited({ ...defaultEdits(), flipY: true })).toBe(true);
    expect(isEdited({ ...defaultEdits(), adjustments: { ...defaultEdits().adjustments, blur: 0.25 } })).toBe(true);
  });

  it('undoes a crop, redoes it, and a new edit clears redo; an unchanged record is no edit', () => {
    let history = applyEdit(freshHistory(), cropped);
    expect(applyEdit(history, { ...cropped })).toBe(history);
    history = undoEdit(history);
    expect(history.current.crop).toBeNull();
    history = redoEdit(history);
    expect(history.current.crop).toEqual(cropped.crop);
    history = undoEdit(history);
    history = applyEdit(history, { ...history.current, rotation: 90 });
    expect(history.redo).toEqual([]);
    expect(history.undo).toHaveLength(1);
    const reset = resetEdits(history);
    expect(reset.current).toEqual(defaultEdits());
    expect(undoEdit(reset).current.rotation).toBe(90);
  });

  it('writes the colour filter in its fixed order, blur only above 0', () => {
    expect(filterText(defaultEdits().adjustments)).toBe('brightness(100%) contrast(100%) saturate(100%) hue-rotate(0deg) grayscale(0%) sepia(0%)');
    expect(filterText({ brightness: 120, contrast: 90, saturation: 0, hue: -30, grayscale: 10, sepia: 5, blur: 1.5 })).toBe(
      'brightness(120%) contrast(90%) saturate(0%) hue-rotate(-30deg) grayscale(10%) sepia(5%) blur(1.5px)',
    );
  });

  it('places new captions at the crop centre, each further down and right, held to 0.85', () => {
    const first = addOverlayAt([], { x: 0, y: 0, width: 500, height: 500 }, size(1000, 1000), size(500, 500), 'a', 'inter');
    expect(first).toMatchObject({ text: 'Text', fontFamily: 'inter', x: 0.25, y: 0.25, width: 210, size: 56, color: '#ffffff', bold: true, angle: 0 });
    const many = Array.from({ length: 9 }, () => first);
    const late = addOverlayAt(many, null, size(4000, 3000), size(4000, 3000), 'b', 'inter');
    expect([late.x, late.y, late.width]).toEqual([0.71, 0.71, 360]);
    expect(addOverlayAt([], null, null, null, 'c', 'inter').width).toBe(240);
    expect(addOverlayAt(Array.from({ length: 6 }, () => first), { x: 800, y: 800, width: 200, height: 200 }, size(1000, 1000), size(200, 200), 'd', 'inter')).toMatchObject({ x: 0.85, y: 0.85, width: 160 });
  });
});

describe('export sizes', () => {
  const photo = size(4000, 3000);
  const plan = (edits: Partial<ImageEditState>, natural = photo) => {
    const p = planExport({ ...defaultEdits(), ...edits }, natural);
    return [p.width, p.height];
  };

  it.each([
    [{}, [4000, 3000]],
    [{ rotation: 90, resize: { mode: 'width', value: 1200 } }, [1200, 1600]],
    [{ resize: { mode: 'width', value: 1200 } }, [1200, 900]],
    [{ rotation: 270, resize: { mode: 'height', value: 800 } }, [600, 800]],
    [{ resize: { mode: 'percent', value: 50 } }, [2000, 1500]],
    [{ resize: { mode: 'percent', value: 0.001 } }, [40, 30]],
    [{ crop: { x: 100, y: 100, width: 1000, height: 500 }, rotation: 90, resize: { mode: 'percent', value: 200 } }, [1000, 2000]],
    [{ resize: { mode: 'width', value: Number.NaN } }, [4000, 3000]],
  ] as const)('%o gives %o', (edits, out) => {
    expect(plan(edits as Partial<ImageEditState>)).toEqual(out);
  });

  it('refuses more than 50 million pixels with the count in the locale digit grouping', () => {
    expect(() => plan({ resize: { mode: 'percent', value: 200 } }, size(8000, 8000))).toThrow(`image export is too large (${(256000000).toLocaleString()} pixels)`);
    expect(tooLargeMessage(256000000.4)).toBe(`image export is too large (${(256000000).toLocaleString()} pixels)`);
    // Exactly the cap is allowed.
    expect(plan({}, size(10000, 5000))).toEqual([10000, 5000]);
  });

  it('wraps words greedily to the width; a text without spaces stays one line', () => {
    const measure = (line: string) => line.length * 10;
    expect(wrapWords('one two three four', 90, measure)).toEqual(['one two', 'three', 'four']);
    expect(wrapWords('unbreakablecaption', 50, measure)).toEqual(['unbreakablecaption']);
  });
});

describe('fonts of the captions', () => {
  const inter = interfaceFont('inter')!.stack;
  it.each([
    ['inter', inter],
    ['jetbrains', interfaceFont('jetbrains')!.stack],
    ['DejaVu Sans', '"DejaVu Sans", system-ui, sans-serif'],
    ['Evil"\\ Font\nName', '"Evil Font Name", system-ui, sans-serif'],
    ['', inter],
    ['  ', inter],
  ])('%j resolves to %s', (name, stack) => {
    expect(resolveFont(name)).toBe(stack);
  });

  it('writes the canvas font: weight when bold, a rounded size of at least 8', () => {
    expect(canvasFont('geist', 55.6, true)).toBe(`700 56px ${interfaceFont('geist')!.stack}`);
    expect(canvasFont('DejaVu Sans', 3, false)).toBe('8px "DejaVu Sans", system-ui, sans-serif');
  });
});

describe('entries and names', () => {
  it.each([
    ['', 'percent', 1],
    ['0', 'width', 1],
    ['5', 'width', 16],
    ['1200', 'width', 1200],
    ['99999', 'height', 32000],
    ['900', 'percent', 800],
  ] as const)('size field %j in %s mode is %i', (text, mode, value) => {
    expect(sizeEntry(text, mode)).toBe(value);
  });

  it.each([
    ['72', 72],
    ['7', 56],
    ['abc', 56],
    ['', 56],
    ['240', 240],
  ])('text size %j is %i', (text, value) => expect(textSizeEntry(text)).toBe(value));

  it.each([
    ['/p/photo.jpg', 'jpeg', 'photo-edited.jpg'],
    ['/p/Photo.JPEG', 'jpeg', 'Photo-edited.jpeg'],
    ['/p/shot.png', 'png', 'shot-edited.png'],
    ['/p/a.b.webp', 'webp', 'a.b-edited.webp'],
    ['/p/anim.gif', null, 'anim-edited.png'],
    ['/p/icon.svg', null, 'icon-edited.png'],
  ])('%s saves as %s and proposes %s for a copy', (path, type, name) => {
    expect(imageSaveType(path)).toBe(type);
    expect(editedCopyName(path)).toBe(name);
  });
});

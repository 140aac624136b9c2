/// Pages: the document flows in one editable column; after each change the blocks are measured
/// and a spacer is put before the first block of each page, so that each page's blocks sit on a
/// page box of its section's size and margins. List markers are decorations too.
import type { Node as PmNode } from 'prosemirror-model';
import { Plugin, PluginKey, type EditorState } from 'prosemirror-state';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';
import { listMarkers, type Numbering } from './numbering';
import { twipsToPx, type SectionSize } from './schema';

export const PAGE_GAP = 24;

export interface PageBox {
  top: number;
  width: number;
  height: number;
  marginTop: number;
  marginBottom: number;
  marginLeft: number;
  marginRight: number;
}

interface Breaks {
  set: DecorationSet;
}

export const paginationKey = new PluginKey<Breaks>('pkWordPages');

function spacer(height: number): HTMLElement {
  const el = document.createElement('div');
  el.className = 'pk-we-spacer';
  el.contentEditable = 'false';
  el.style.height = `${height}px`;
  return el;
}

/** The section each top-level block belongs to: sections end at a paragraph carrying one. */
function sectionsOf(doc: PmNode, final: SectionSize): SectionSize[] {
  const out: SectionSize[] = new Array(doc.childCount);
  let current = final;
  for (let i = doc.childCount - 1; i >= 0; i--) {
    const sect = doc.child(i).attrs.sect as SectionSize | null | undefined;
    if (sect) current = sect;
    out[i] = current;
  }
  return out;
}

const endsWithPageBreak = (node: PmNode) => node.type.name === 'paragraph' && node.lastChild?.type.name === 'page_break';

/** Page boxes and spacer heights from the blocks' natural tops (as if there were no spacers). */
export function paginate(
  doc: PmNode,
  tops: number[],
  contentEnd: number,
  final: SectionSize,
): { pages: PageBox[]; spacers: Map<number, number> } {
  const sections = sectionsOf(doc, final);
  const pages: PageBox[] = [];
  const spacers = new Map<number, number>();
  const box = (s: SectionSize) => ({
    width: twipsToPx(s.width),
    height: twipsToPx(s.height),
    marginTop: twipsToPx(s.top),
    marginBottom: twipsToPx(s.bottom),
    marginLeft: twipsToPx(s.left),
    marginRight: twipsToPx(s.right),
  });
  let section = box(sections[0] ?? final);
  let pageStart = tops[0] ?? 0;
  let pageTop = 0;
  const close = (end: number) => {
    const used = end - pageStart;
    const height = Math.max(section.height, used + section.marginTop + section.marginBottom);
    pages.push({ top: pageTop, ...section, height });
    pageTop += height + PAGE_GAP;
    return used;
  };
  for (let i = 1; i < tops.length; i++) {
    const prev = doc.child(i - 1);
    const nextSection = box(sections[i] ?? final);
    const forced = endsWithPageBreak(prev) || !!prev.attrs.sect;
    const bottom = tops[i + 1] ?? contentEnd;
    const contentHeight = section.height - section.marginTop - section.marginBottom;
    if (forced || (bottom - pageStart > contentHeight && tops[i]! > pageStart)) {
      const used = close(tops[i]!);
      const remaining = Math.max(0, section.height - section.marginTop - section.marginBottom - used);
      spacers.set(i, remaining + section.marginBottom + PAGE_GAP + nextSection.marginTop);
      section = nextSection;
      pageStart = tops[i]!;
    }
  }
  close(contentEnd);
  return { pages, spacers };
}

export function paginationPlugin(options: { final: () => SectionSize; onPages: (pages: PageBox[]) => void }): Plugin<Breaks> {
  return new Plugin<Breaks>({
    key: paginationKey,
    state: {
      init: () => ({ set: DecorationSet.empty }),
      apply(tr, value) {
        const next = tr.getMeta(paginationKey) as DecorationSet | undefined;
        if (next) return { set: next };
        return { set: value.set.map(tr.mapping, tr.doc) };
      },
    },
    props: {
      decorations: (state: EditorState) => paginationKey.getState(state)?.set,
    },
    view(view) {
      let timer = 0;
      let lastKey = '';
      let lastFinal: SectionSize | null = null;
      const measure = () => {
        timer = 0;
        lastFinal = options.final();
        if (!view.dom.isConnected) return;
        const tops: number[] = [];
        let spacerSum = 0;
        for (const el of Array.from(view.dom.children) as HTMLElement[]) {
          if (el.classList.contains('pk-we-spacer')) spacerSum += el.offsetHeight;
          else if (tops.length < view.state.doc.childCount) tops.push(el.offsetTop - spacerSum);
        }
        const last = view.dom.lastElementChild as HTMLElement | null;
        const contentEnd = last ? last.offsetTop + last.offsetHeight - spacerSum : 0;
        const { pages, spacers } = paginate(view.state.doc, tops, contentEnd, options.final());
        const key = [...spacers].map(([i, h]) => `${i}:${h.toFixed(1)}`).join(',');
        options.onPages(pages);
        if (key === lastKey) return;
        lastKey = key;
        const decorations: Decoration[] = [];
        let pos = 0;
        view.state.doc.forEach((node, offset, index) => {
          const height = spacers.get(index);
          if (height !== undefined) decorations.push(Decoration.widget(offset, () => spacer(height), { side: -1, key: `s${index}:${height.toFixed(1)}`, ignoreSelection: true }));
          pos = offset + node.nodeSize;
        });
        void pos;
        view.dispatch(view.state.tr.setMeta(paginationKey, DecorationSet.create(view.state.doc, decorations)).setMeta('addToHistory', false));
      };
      const schedule = (delay: number) => {
        if (timer) clearTimeout(timer);
        timer = window.setTimeout(measure, delay);
      };
      requestAnimationFrame(() => measure());
      const fonts = (document as Document & { fonts?: FontFaceSet }).fonts;
      void fonts?.ready.then(() => schedule(0));
      return {
        update(v: EditorView, prev: EditorState) {
          if (v.state.doc !== prev.doc) schedule(120);
          else if (options.final() !== lastFinal) schedule(0);
        },
        destroy() {
          if (timer) clearTimeout(timer);
        },
      };
    },
  });
}

export const markersKey = new PluginKey<DecorationSet>('pkWordMarkers');

function marker(text: string, hanging: number | undefined): HTMLElement {
  const el = document.createElement('span');
  el.className = 'pk-we-marker';
  el.contentEditable = 'false';
  el.textContent = text;
  // The marker fills the hanging part, so the text starts where the wrapped lines do.
  if (hanging) el.style.minWidth = `${twipsToPx(hanging).toFixed(1)}px`;
  return el;
}

function markerSet(doc: PmNode, numbering: Numbering): DecorationSet {
  const decorations: Decoration[] = [];
  for (const [pos, { text, indent }] of listMarkers(doc, numbering)) {
    decorations.push(Decoration.widget(pos + 1, () => marker(text, indent?.hanging), { side: -1, key: `m${text}:${indent?.hanging ?? ''}`, ignoreSelection: true }));
    if (indent) {
      // A list paragraph without indentation of its own takes its level's: the text at `left`,
      // the marker hanging before it (as Word lays it out).
      const node = doc.nodeAt(pos)!;
      const style = `padding-left:${twipsToPx(indent.left).toFixed(1)}px;text-indent:${(-twipsToPx(indent.hanging)).toFixed(1)}px`;
      decorations.push(Decoration.node(pos, pos + node.nodeSize, { style }));
    }
  }
  return DecorationSet.create(doc, decorations);
}

export function markersPlugin(numbering: () => Numbering): Plugin<DecorationSet> {
  return new Plugin<DecorationSet>({
    key: markersKey,
    state: {
      init: (_config, state) => markerSet(state.doc, numbering()),
      apply: (tr, value) => (tr.docChanged || tr.getMeta(markersKey) ? markerSet(tr.doc, numbering()) : value),
    },
    props: { decorations: (state) => markersKey.getState(state) },
  });
}

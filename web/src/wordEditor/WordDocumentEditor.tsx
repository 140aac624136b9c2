/// The Word document component: reads a DOCX package, shows it as pages, edits it with
/// ProseMirror and writes the package back without losing what it does not edit.
import { baseKeymap, chainCommands, deleteSelection, joinBackward, selectNodeBackward } from 'prosemirror-commands';
import { history, redo, redoDepth, undo, undoDepth } from 'prosemirror-history';
import { keymap } from 'prosemirror-keymap';
import type { Node as PmNode } from 'prosemirror-model';
import { EditorState, TextSelection, type Transaction } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { forwardRef, useCallback, useEffect, useImperativeHandle, useMemo, useRef, useState, type ReactNode } from 'react';
import { formattingAt, insertBlocks, leaveListAtStart, runCommand, splitParagraph, tabKey, type CommandEnv } from './commands';
import { protectKeptAtoms } from './keepAtoms';
import { markersPlugin, PAGE_GAP, paginationPlugin, type PageBox } from './layout';
import { closePackage, ensureList, MIME, NO_ADDITIONS, openPackage, savePackage, type PackageAdditions, type WordPackage } from './package';
import type { ParaProps } from './props';
import { schema, type SectionSize } from './schema';
import { resolveStyle, styleCss } from './styles';
import type { OutlineEntry, WordCommand, WordDocumentHandle, WordPrintPages, WordToolbarContext } from './types';
import './wordEditor.css';

export interface WordDocumentEditorProps {
  /** The package's bytes. */
  document: ArrayBuffer | Uint8Array;
  /** Receives the package when the component saves by itself (its Ctrl+S). */
  onSave?: (bytes: Uint8Array) => void;
  onChange?: () => void;
  showOutline?: boolean;
  /** The component's own outline button (the owner may have its own). */
  showOutlineButton?: boolean;
  onEditorViewReady?: (view: EditorView) => void;
  renderToolbar?: (context: WordToolbarContext) => ReactNode;
  /** Reports a failure to read the package. */
  onError?: (message: string) => void;
  /** Page setup is asked of the owner, with the last section's page and a way to change it. */
  onPageSetup?: (current: SectionSize, apply: (next: SectionSize) => void) => void;
  className?: string;
}

const REL_HYPERLINK = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink';
const REL_IMAGE = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/image';
const clampZoom = (z: number) => Math.min(2, Math.max(0.5, Math.round(z * 100) / 100));
let instance = 0;

function outlineOf(doc: PmNode, pkg: WordPackage): OutlineEntry[] {
  const out: OutlineEntry[] = [];
  doc.forEach((node, pos) => {
    if (node.type !== schema.nodes.paragraph) return;
    const id = (node.attrs.props as ParaProps).styleId;
    if (!id) return;
    const style = pkg.styles.styles.find((s) => s.styleId === id);
    const m = /^heading\s*(\d)$/i.exec(style?.name ?? id) ?? /^Heading(\d)$/.exec(id);
    if (m && node.textContent.trim()) out.push({ level: Number(m[1]), text: node.textContent.trim(), pos });
  });
  return out;
}

function tocBlock(doc: PmNode, pkg: WordPackage): PmNode {
  const entries = outlineOf(doc, pkg).filter((e) => e.level <= 3);
  const xml =
    '<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val="Table of Contents"/><w:docPartUnique/></w:docPartObj></w:sdtPr><w:sdtContent>' +
    '<w:p><w:r><w:fldChar w:fldCharType="begin" w:dirty="true"/></w:r><w:r><w:instrText xml:space="preserve"> TOC \\o "1-3" \\h \\z \\u </w:instrText></w:r>' +
    '<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>Update this field to fill in the table of contents.</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>' +
    '</w:sdtContent></w:sdt>';
  const text = ['Table of contents', ...entries.map((e) => `${'  '.repeat(e.level - 1)}${e.text}`)].join('\n');
  return schema.nodes.opaque_block.create({ xml, text, kind: 'toc', title: 'Table of contents (a field updated by word processors)' });
}

function tableBlock(rows: number, columns: number, width: number): PmNode {
  const col = Math.floor(width / columns);
  const border = '<w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/>';
  const head = `<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/><w:tblBorders>${border}</w:tblBorders><w:tblLook w:val="04A0"/></w:tblPr><w:tblGrid>${'<w:gridCol w:w="' + col + '"/>'.repeat(columns)}</w:tblGrid>`;
  const cell = () => schema.nodes.table_cell.create({ head: `<w:tc><w:tcPr><w:tcW w:w="${col}" w:type="dxa"/></w:tcPr>` }, schema.nodes.paragraph.create());
  const row = () => schema.nodes.table_row.create({ head: '<w:tr>' }, Array.from({ length: columns }, cell));
  return schema.nodes.table.create({ head, widths: Array(columns).fill(Math.round((col / 1440) * 96)) }, Array.from({ length: rows }, row));
}

export const WordDocumentEditor = forwardRef<WordDocumentHandle, WordDocumentEditorProps>(function WordDocumentEditor(props, ref) {
  const { document: bytes, showOutline = false, showOutlineButton = true, renderToolbar, className } = props;
  const callbacks = useRef(props);
  callbacks.current = props;
  const host = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const pkgRef = useRef<WordPackage | null>(null);
  const additions = useRef<PackageAdditions>({ rels: [], parts: [] });
  const [pkg, setPkg] = useState<WordPackage | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [pages, setPages] = useState<PageBox[]>([]);
  const pagesRef = useRef(pages);
  pagesRef.current = pages;
  const [zoom, setZoomState] = useState(1);
  const [tick, setTick] = useState(0);
  const [ownOutline, setOwnOutline] = useState(false);
  // A page setup the user made: the last section's page size and margins, written on save.
  const [section, setSection] = useState<SectionSize | null>(null);
  const sectionRef = useRef<SectionSize | null>(null);
  sectionRef.current = section;
  const scope = useMemo(() => `pk-we-${++instance}`, []);

  useEffect(() => {
    let live = true;
    setPkg(null);
    setError(null);
    setSection(null);
    additions.current = { rels: [], parts: [] };
    openPackage(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)).then(
      (opened) => {
        if (!live) return closePackage(opened);
        pkgRef.current = opened;
        setPkg(opened);
      },
      (e: unknown) => {
        if (!live) return;
        const message = e instanceof Error ? e.message : String(e);
        setError(message);
        callbacks.current.onError?.(message);
      },
    );
    return () => {
      live = false;
    };
  }, [bytes]);

  // A package's picture addresses live as long as it is shown.
  useEffect(() => {
    if (!pkg) return;
    return () => closePackage(pkg);
  }, [pkg]);

  const nextRelId = useCallback((): string => {
    const used = new Set([...(pkgRef.current?.rels.keys() ?? []), ...additions.current.rels.map((r) => r.id)]);
    let n = used.size + 1;
    while (used.has(`rId${n}`) || used.has(`rIdPk${n}`)) n++;
    return `rIdPk${n}`;
  }, []);

  const env = useMemo<CommandEnv>(
    () => ({
      get numbering() {
        return pkgRef.current?.numbering ?? new Map();
      },
      ensureList: (kind) => (pkgRef.current ? ensureList(pkgRef.current, additions.current, kind, nextRelId) : null),
      askLink: () => (typeof window.prompt === 'function' ? window.prompt('Link address') : null)?.trim() || null,
      addLink: (href) => {
        const id = nextRelId();
        additions.current.rels.push({ id, type: REL_HYPERLINK, target: href, external: true });
        return { open: `<w:hyperlink r:id="${id}" w:history="1">` };
      },
    }),
    [nextRelId],
  );

  const dispatchCommand = useCallback(
    (command: WordCommand) => {
      const view = viewRef.current;
      if (!view) return;
      runCommand(command, view.state, view.dispatch, env);
      view.focus();
    },
    [env],
  );

  const save = useCallback(async (): Promise<Uint8Array | null> => {
    const view = viewRef.current;
    const current = pkgRef.current;
    if (!view || !current) return null;
    return savePackage(current, view.state.doc, additions.current.rels.length || additions.current.parts.length ? additions.current : NO_ADDITIONS, sectionRef.current ?? undefined);
  }, []);

  // The editor view, made once per package.
  useEffect(() => {
    if (!pkg || !host.current) return;
    const view = new EditorView(host.current, {
      state: EditorState.create({
        doc: pkg.read.doc,
        // The caret starts in the first paragraph, not on a kept element before it.
        selection: firstTextSelection(pkg.read.doc),
        plugins: [
          history(),
          keymap({
            'Mod-z': undo,
            'Mod-y': redo,
            'Mod-Shift-z': redo,
            'Mod-b': (s, d) => runCommand('bold', s, d!, env),
            'Mod-i': (s, d) => runCommand('italic', s, d!, env),
            'Mod-u': (s, d) => runCommand('underline', s, d!, env),
            'Mod-s': () => {
              void save().then((out) => out && callbacks.current.onSave?.(out));
              return true;
            },
            'Shift-Enter': (s, d) => {
              d?.(s.tr.replaceSelectionWith(schema.nodes.hard_break.create(null, null, s.selection.$from.marks())).scrollIntoView());
              return true;
            },
            Tab: tabKey(false, env),
            'Shift-Tab': tabKey(true, env),
            Enter: splitParagraph((id) => pkg.styles.styles.find((style) => style.styleId === id)?.next),
            Backspace: chainCommands(deleteSelection, leaveListAtStart(() => pkg.numbering), joinBackward, selectNodeBackward),
          }),
          keymap(baseKeymap),
          markersPlugin(() => pkg.numbering),
          paginationPlugin({ final: () => sectionRef.current ?? pkg.read.finalSection, onPages: (next) => setPages((old) => (JSON.stringify(old) === JSON.stringify(next) ? old : next)) }),
        ],
      }),
      dispatchTransaction(this: EditorView, given: Transaction) {
        const tr = protectKeptAtoms(this.state, given);
        const next = this.state.apply(tr);
        this.updateState(next);
        if (tr.docChanged) callbacks.current.onChange?.();
        if (tr.docChanged || tr.selectionSet || tr.storedMarksSet) setTick((t) => t + 1);
      },
      attributes: { class: 'pk-we-doc', spellcheck: 'true', 'aria-label': 'Word document' },
    });
    viewRef.current = view;
    setTick((t) => t + 1);
    callbacks.current.onEditorViewReady?.(view);
    return () => {
      view.destroy();
      if (viewRef.current === view) viewRef.current = null;
    };
  }, [pkg, env, save]);

  const setZoom = useCallback((z: number) => setZoomState(clampZoom(z)), []);
  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;

  const insert = useCallback((make: (state: EditorState) => Transaction | null) => {
    const view = viewRef.current;
    if (!view) return;
    const tr = make(view.state);
    if (tr) view.dispatch(tr);
    view.focus();
  }, []);

  const finalSection = section ?? pkg?.read.finalSection;
  const contentWidth = finalSection ? ((finalSection.width - finalSection.left - finalSection.right) / 1440) * 96 : 624;

  // A new page setup lays the pages out again and counts as an edit.
  useEffect(() => {
    const view = viewRef.current;
    if (!section || !view) return;
    view.dispatch(view.state.tr.setMeta('pkWordSection', section));
    callbacks.current.onChange?.();
  }, [section]);

  const actions = useMemo(
    () => ({
      insertTable: (rows: number, columns: number) =>
        insert((s) => insertBlocks(s, [tableBlock(Math.max(1, rows), Math.max(1, columns), pkgRef.current ? pkgRef.current.read.finalSection.width - pkgRef.current.read.finalSection.left - pkgRef.current.read.finalSection.right : 9360)])),
      insertPageBreak: () => insert((s) => s.tr.replaceSelectionWith(schema.nodes.page_break.create(null, null, s.selection.$from.marks())).scrollIntoView()),
      insertTOC: () => insert((s) => (pkgRef.current ? insertBlocks(s, [tocBlock(s.doc, pkgRef.current)]) : null)),
      insertImage: () => {
        const input = document.createElement('input');
        input.type = 'file';
        input.accept = 'image/png,image/jpeg,image/gif';
        input.onchange = () => {
          const file = input.files?.[0];
          if (!file) return;
          void file.arrayBuffer().then((buffer) => {
            const data = new Uint8Array(buffer);
            const ext = (file.name.split('.').pop() ?? 'png').toLowerCase().replace('jpeg', 'jpg');
            const id = nextRelId();
            const path = `word/media/paperlark-${id}.${ext}`;
            additions.current.parts.push({ path, data, contentType: MIME[ext] ?? 'image/png' });
            additions.current.rels.push({ id, type: REL_IMAGE, target: path.slice(5), external: false });
            const url = URL.createObjectURL(new Blob([data], { type: MIME[ext] ?? 'image/png' }));
            pkgRef.current?.objectUrls.push(url);
            const img = new Image();
            img.onload = () => {
              const width = Math.min(img.naturalWidth, contentWidth);
              const height = Math.round((img.naturalHeight * width) / Math.max(1, img.naturalWidth));
              const cx = Math.round(width * 9525);
              const cy = Math.round(height * 9525);
              const n = Math.floor(Math.random() * 1e6) + 1000;
              const xml =
                `<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="${cx}" cy="${cy}"/><wp:docPr id="${n}" name="Picture ${n}"/>` +
                '<a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">' +
                `<pic:pic xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:nvPicPr><pic:cNvPr id="${n}" name="${file.name.replace(/[<>&"]/g, '')}"/><pic:cNvPicPr/></pic:nvPicPr>` +
                `<pic:blipFill><a:blip r:embed="${id}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>` +
                '</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>';
              insert((s) => s.tr.replaceSelectionWith(schema.nodes.image.create({ xml, src: url, width, height, alt: file.name })).scrollIntoView());
            };
            img.src = url;
          });
        };
        input.click();
      },
      printPages: () => printPages(scroller.current, scope, pagesRef.current, pkgRef.current?.headerText, pkgRef.current?.footerText),
      pageSetup: () => {
        const current = sectionRef.current ?? pkgRef.current?.read.finalSection;
        if (current) callbacks.current.onPageSetup?.(current, (next) => setSection({ ...next }));
      },
    }),
    [insert, nextRelId, contentWidth, scope],
  );

  useImperativeHandle(
    ref,
    (): WordDocumentHandle => ({
      save,
      scrollToPosition: (pos: number) => {
        const view = viewRef.current;
        if (!view) return;
        const at = Math.max(0, Math.min(pos, view.state.doc.content.size));
        const sel = TextSelection.near(view.state.doc.resolve(at));
        view.dispatch(view.state.tr.setSelection(sel));
        const coords = view.coordsAtPos(sel.from);
        const box = scroller.current;
        if (box) {
          const rect = box.getBoundingClientRect();
          box.scrollTop += coords.top - rect.top - rect.height / 3;
        }
      },
      getZoom: () => zoomRef.current,
      setZoom,
      format: dispatchCommand,
      ...actions,
    }),
    [save, setZoom, dispatchCommand, actions],
  );

  const view = viewRef.current;
  const context = useMemo<WordToolbarContext | null>(() => {
    if (!pkg || !view) return null;
    const styleRun = (styleId: string | undefined) => {
      const id = styleId ?? pkg.styles.styles.find((s) => s.type === 'paragraph' && s.isDefault)?.styleId;
      const run = id ? resolveStyle(pkg.styles, id).run : {};
      return { fontSize: run.fontSize ?? pkg.styles.defaultRun.fontSize, fontFamily: run.fontFamily ?? pkg.styles.defaultRun.fontFamily };
    };
    return {
      formatting: formattingAt(view.state, pkg.numbering, styleRun),
      styles: pkg.styles.styles.map((s) => ({ type: s.type, styleId: s.styleId, name: s.name })),
      disabled: !view.editable,
      canUndo: undoDepth(view.state) > 0,
      canRedo: redoDepth(view.state) > 0,
      zoom,
      format: dispatchCommand,
      undo: () => {
        undo(view.state, view.dispatch);
        view.focus();
      },
      redo: () => {
        redo(view.state, view.dispatch);
        view.focus();
      },
      save: () => void save().then((out) => out && callbacks.current.onSave?.(out)),
      setZoom,
      ...actions,
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pkg, view, tick, zoom, dispatchCommand, save, setZoom, actions]);

  const outline = useMemo(() => (pkg && view && (showOutline || ownOutline) ? outlineOf(view.state.doc, pkg) : []), [pkg, view, tick, showOutline, ownOutline]); // eslint-disable-line react-hooks/exhaustive-deps
  const css = useMemo(() => (pkg ? styleCss(pkg.styles, `.${scope} .pk-we-doc`) : ''), [pkg, scope]);
  const stackWidth = Math.max(816, ...pages.map((p) => p.width));
  const stackHeight = pages.length ? pages[pages.length - 1]!.top + pages[pages.length - 1]!.height : 1056;
  const first = pages[0];
  const marginLeft = first?.marginLeft ?? (finalSection ? (finalSection.left / 1440) * 96 : 96);
  const pageWidth = first?.width ?? 816;

  // The page boxes change only with the layout, not with each key.
  const headerText = pkg?.headerText;
  const footerText = pkg?.footerText;
  const pageBoxes = useMemo(
    () =>
      pages.map((page, index) => (
        <div
          key={index}
          className="layout-page"
          data-page-number={index + 1}
          style={{ top: page.top, width: page.width, height: page.height, left: (stackWidth - page.width) / 2 }}
        >
          {headerText && <div className="pk-we-header" style={{ top: headerTop(page), left: page.marginLeft, right: page.marginRight }}>{headerText}</div>}
          <div className="pk-we-footer" style={{ bottom: footerBottom(page), left: page.marginLeft, right: page.marginRight }}>
            {footerLine(footerText, index)}
          </div>
        </div>
      )),
    [pages, stackWidth, headerText, footerText],
  );

  if (error) return <div className="pk-we-error" role="alert">{error}</div>;
  return (
    <div className={`ep-root pk-we-root ${scope}${className ? ` ${className}` : ''}`}>
      <style>{css}</style>
      {context && renderToolbar?.(context)}
      <div className="pk-we-body">
        {(showOutline || ownOutline) && (
          <nav className="pk-we-outline" aria-label="Document outline">
            {outline.length === 0 && <div className="pk-we-outline-empty">No headings</div>}
            {outline.map((entry) => (
              <button
                key={entry.pos}
                type="button"
                style={{ paddingLeft: `${0.5 + (entry.level - 1) * 0.8}rem` }}
                onClick={() => (ref && typeof ref === 'object' ? ref.current?.scrollToPosition(entry.pos + 1) : undefined)}
              >
                {entry.text}
              </button>
            ))}
          </nav>
        )}
        <div className="pk-we-scroll" ref={scroller} data-document-scroll="">
          {showOutlineButton && (
            <button type="button" className="pk-we-outline-toggle" aria-pressed={ownOutline} onClick={() => setOwnOutline((v) => !v)}>
              Outline
            </button>
          )}
          {!pkg && <div className="pk-we-loading">Loading…</div>}
          <div className="pk-we-zoom" style={{ width: stackWidth * zoom, height: (stackHeight + 48) * zoom }}>
            <div className="pk-we-stack layout-pages" style={{ width: stackWidth, height: stackHeight, transform: `scale(${zoom})` }}>
              {pageBoxes}
              <div
                className="pk-we-flow"
                ref={host}
                style={{ top: first?.marginTop ?? 96, left: (stackWidth - pageWidth) / 2 + marginLeft, width: contentWidth }}
              />
            </div>
          </div>
        </div>
      </div>
    </div>
  );
});

function firstTextSelection(doc: PmNode): TextSelection {
  let at = -1;
  doc.descendants((node, pos) => {
    if (at >= 0) return false;
    if (node.isTextblock) {
      at = pos + 1;
      return false;
    }
    return true;
  });
  return TextSelection.create(doc, at >= 0 ? at : 0);
}

// A page's header stands halfway into its top margin and its footer (the document's, or the page
// number) a little into its bottom margin, on the screen and on paper alike.
const headerTop = (page: PageBox) => page.marginTop / 2;
const footerBottom = (page: PageBox) => page.marginBottom / 2.5;
const footerLine = (footerText: string | undefined, index: number) => footerText || String(index + 1);

/**
 * The pages as they print: a copy of the text flow inside the pane's scope (so the document's own
 * style rules apply to it), on sheets of the first page's size laid edge to edge. The web view
 * prints without margins of its own (it takes neither the page rule's size nor its margins, and
 * with page rule margins it drops the lines at each page's end), so the copy keeps the screen's
 * page layout: the first page's margins as padding, and each spacer that moves a block to the next
 * page less the gap the screen shows between pages, so that each page's blocks start on their own
 * sheet below its top margin. CSS pixels are 0.75pt on paper, as on the screen at 100%. Each
 * page's header and footer (or its number) stand where the screen shows them, at that page's place
 * in the copy.
 */
function printPages(box: HTMLElement | null, scope: string, pages: PageBox[], headerText: string | undefined, footerText: string | undefined): WordPrintPages | null {
  const flow = box?.querySelector('.pk-we-doc');
  const page = pages[0];
  if (!flow || !page) return null;
  const node = document.createElement('div');
  node.className = `${scope} pk-we-print`;
  const copy = flow.cloneNode(true) as HTMLElement;
  copy.removeAttribute('contenteditable');
  for (const spacer of copy.querySelectorAll<HTMLElement>('.pk-we-spacer')) {
    spacer.style.height = `${Math.max(0, parseFloat(spacer.style.height) - PAGE_GAP)}px`;
  }
  node.append(copy);
  pages.forEach((each, index) => {
    // On paper the pages follow each other without the screen's gaps.
    const top = each.top - pages[0]!.top - index * PAGE_GAP;
    const place = (element: HTMLElement, y: number, above: boolean) => {
      element.style.top = `${y}px`;
      element.style.left = `${each.marginLeft}px`;
      element.style.right = `${Math.max(0, page.width - each.width) + each.marginRight}px`;
      if (above) element.style.transform = 'translateY(-100%)';
      node.append(element);
    };
    if (headerText) {
      const header = document.createElement('div');
      header.className = 'pk-we-header';
      header.textContent = headerText;
      place(header, top + headerTop(each), false);
    }
    const footer = document.createElement('div');
    footer.className = 'pk-we-footer';
    footer.textContent = footerLine(footerText, index);
    place(footer, top + each.height - footerBottom(each), true);
  });
  const css = [
    `@page { size: ${page.width * 0.75}pt ${page.height * 0.75}pt; margin: 0; }`,
    `.pk-we-print { position: relative; box-sizing: border-box; width: ${page.width}px; padding: ${page.marginTop}px ${page.marginRight}px 0 ${page.marginLeft}px; background: #fff; color: #000; }`,
    '.pk-we-print .pk-we-doc { outline: none; }',
    '.pk-we-print .pk-we-page-break { visibility: hidden; }',
    '.pk-we-print .ProseMirror-selectednode { outline: none; }',
  ].join('\n');
  return { node, css, paper: { widthPt: page.width * 0.75, heightPt: page.height * 0.75 } };
}

export default WordDocumentEditor;

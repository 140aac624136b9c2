/// The print layer: what the shell prints in place of the page as it is shown (Part of the shell's
/// print path, not of any renderer). The web view prints the whole page it shows, so what is to go
/// on paper goes into the main document as a layer that the screen never shows and the print
/// style sheet shows alone: while it is mounted, the html element carries `pk-printing-sheets` and
/// everything else of the page stays off the paper (styles/print.css). It holds either sheets a
/// renderer drew (one picture per printed page, at its page's size) or a document's own markup
/// (a Word document's pages), which the web view lays out on the paper itself.
import type { PrintMarkup, PrintSheet } from '../documentPrint';

export const PRINT_LAYER_CLASS = 'pk-print-layer';
export const PRINTING_SHEETS_CLASS = 'pk-printing-sheets';

export interface PageRules {
  /** The name of each sheet's page rule, in sheet order. */
  names: string[];
  /** One `@page` rule per distinct size, in order of first use. */
  css: string;
}

const points = (n: number) => `${Math.round(n * 100) / 100}pt`;

/** Named page rules for the sheets: engines that honour them print each sheet on paper of its size. */
export function pageRules(sheets: readonly Pick<PrintSheet, 'widthPt' | 'heightPt'>[]): PageRules {
  const bySize = new Map<string, string>();
  const rules: string[] = [];
  const names = sheets.map((sheet) => {
    const size = `${points(sheet.widthPt)} ${points(sheet.heightPt)}`;
    let name = bySize.get(size);
    if (!name) {
      name = `pk-sheet-${bySize.size + 1}`;
      bySize.set(size, name);
      rules.push(`@page ${name} { size: ${size}; margin: 0; }`);
    }
    return name;
  });
  return { names, css: rules.join('\n') };
}

// A sheet is its page's width, or the paper's printable width when that is less (the print
// dialog's paper need not be the document's), and keeps the page's proportions: engines that
// honour the page rules print it on paper of its own size, others shrink it onto theirs. Two
// pixels short of the full width: WebKit lays a print out on whole pixels, and a sheet exactly
// the paper's height runs a fraction of a pixel onto the next page.
const SHEET_CSS = `
@page { margin: 0; }
.${PRINT_LAYER_CLASS} .pk-print-sheet {
  box-sizing: border-box; overflow: hidden; margin: 0 auto; padding: 0; max-width: calc(100% - 2px); height: auto;
  break-after: page; break-inside: avoid; page-break-after: always; page-break-inside: avoid;
}
.${PRINT_LAYER_CLASS} .pk-print-sheet:last-child { break-after: auto; page-break-after: auto; }
.${PRINT_LAYER_CLASS} .pk-print-sheet img { display: block; width: 100%; height: 100%; object-fit: contain; }
`;

export interface PrintLayer {
  element: HTMLElement;
  remove(): void;
}

function loaded(img: HTMLImageElement): Promise<void> {
  if (img.complete && img.naturalWidth > 0) return Promise.resolve();
  return new Promise((resolve, reject) => {
    img.addEventListener('load', () => resolve(), { once: true });
    img.addEventListener('error', () => reject(new Error(`${img.alt} could not be prepared for printing`)), { once: true });
  });
}

/** Adds a layer holding the nodes (after a style element with the css) to the page. */
function mountLayer(nodes: readonly Node[], css: string): PrintLayer {
  const layer = document.createElement('div');
  layer.className = PRINT_LAYER_CLASS;
  layer.setAttribute('aria-hidden', 'true');
  const style = document.createElement('style');
  style.textContent = css;
  layer.append(style, ...nodes);
  document.body.append(layer);
  document.documentElement.classList.add(PRINTING_SHEETS_CLASS);
  const remove = () => {
    layer.remove();
    if (!document.querySelector(`.${PRINT_LAYER_CLASS}`)) document.documentElement.classList.remove(PRINTING_SHEETS_CLASS);
  };
  return { element: layer, remove };
}

/** Puts the sheets into the page and resolves once every picture has loaded. */
export async function mountPrintLayer(sheets: readonly PrintSheet[], title: string): Promise<PrintLayer> {
  const rules = pageRules(sheets);
  const images: HTMLImageElement[] = [];
  const boxes = sheets.map((sheet, i) => {
    const box = document.createElement('div');
    box.className = 'pk-print-sheet';
    box.style.width = points(sheet.widthPt);
    box.style.maxHeight = points(sheet.heightPt);
    box.style.aspectRatio = `${sheet.widthPt} / ${sheet.heightPt}`;
    box.style.setProperty('page', rules.names[i]!);
    const img = document.createElement('img');
    img.alt = `${title}, page ${i + 1}`;
    img.src = sheet.url;
    box.append(img);
    images.push(img);
    return box;
  });
  const layer = mountLayer(boxes, `${SHEET_CSS}\n${rules.css}`);
  layer.element.dataset.pkPrintSheets = String(sheets.length);
  try {
    await Promise.all(images.map(loaded));
  } catch (error) {
    layer.remove();
    throw error;
  }
  return layer;
}

/** Puts a document's own markup into the page, to be laid out on the paper by the web view. */
export function mountMarkupLayer(content: PrintMarkup): PrintLayer {
  const layer = mountLayer([content.node], content.css);
  layer.element.dataset.pkPrintMarkup = '';
  return layer;
}

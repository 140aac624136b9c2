/// The print layer: sheets that a renderer drew for printing (Part of the shell's print path, not
/// of any renderer). The web view prints the page it shows, so the sheets go into the main
/// document as a layer that the screen never shows and the print style sheet shows alone:
/// while it is mounted, the html element carries `pk-printing-sheets` and everything else of the
/// page stays off the paper (styles/print.css). One sheet per printed page, at its page's size.
import type { PrintSheet } from '../documentPrint';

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

/** Puts the sheets into the page and resolves once every picture has loaded. */
export async function mountPrintLayer(sheets: readonly PrintSheet[], title: string): Promise<PrintLayer> {
  const rules = pageRules(sheets);
  const layer = document.createElement('div');
  layer.className = PRINT_LAYER_CLASS;
  layer.setAttribute('aria-hidden', 'true');
  layer.dataset.pkPrintSheets = String(sheets.length);
  const style = document.createElement('style');
  style.textContent = `${SHEET_CSS}\n${rules.css}`;
  layer.append(style);
  const images = sheets.map((sheet, i) => {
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
    layer.append(box);
    return img;
  });
  document.body.append(layer);
  document.documentElement.classList.add(PRINTING_SHEETS_CLASS);
  const remove = () => {
    layer.remove();
    if (!document.querySelector(`.${PRINT_LAYER_CLASS}`)) document.documentElement.classList.remove(PRINTING_SHEETS_CLASS);
  };
  try {
    await Promise.all(images.map(loaded));
  } catch (error) {
    remove();
    throw error;
  }
  return { element: layer, remove };
}

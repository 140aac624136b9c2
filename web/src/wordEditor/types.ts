/// What the Word document component offers its owner.
import type { Alignment } from './props';

export type WordCommandName =
  | 'bold' | 'italic' | 'underline' | 'strikethrough' | 'superscript' | 'subscript'
  | 'bulletList' | 'numberedList' | 'indent' | 'outdent' | 'insertLink' | 'clearFormatting';

export type WordTypedCommand =
  | { type: 'applyStyle'; value: string }
  | { type: 'fontFamily'; value: string }
  | { type: 'fontSize'; value: number }
  | { type: 'textColor'; value: { rgb: string } }
  | { type: 'highlightColor'; value: string }
  | { type: 'alignment'; value: Alignment };

export type WordCommand = WordCommandName | WordTypedCommand;

export interface WordFormatting {
  alignment?: Alignment;
  list?: { type: 'bullet' | 'numbered' } | null;
  /** Half-points. */
  fontSize?: number;
  styleId?: string;
  fontFamily?: string;
  bold: boolean;
  italic: boolean;
  underline: boolean;
  strike: boolean;
  superscript: boolean;
  subscript: boolean;
}

export interface WordStyleEntry {
  type: string;
  styleId: string;
  name: string;
}

export interface WordToolbarContext {
  formatting: WordFormatting;
  styles: WordStyleEntry[];
  disabled: boolean;
  canUndo: boolean;
  canRedo: boolean;
  zoom: number;
  format: (command: WordCommand) => void;
  undo: () => void;
  redo: () => void;
  save: () => void;
  pageSetup: () => void;
  setZoom: (zoom: number) => void;
  insertTable: (rows: number, columns: number) => void;
  insertImage: () => void;
  insertPageBreak: () => void;
  insertTOC: () => void;
}

/** The pages as they print: a detached copy of their markup, the rules that lay it out on paper
 *  beyond the page's own style sheets, and the document's paper size in points. */
export interface WordPrintPages {
  node: HTMLElement;
  css: string;
  paper?: { widthPt: number; heightPt: number };
}

export interface WordDocumentHandle {
  /** The document as a package, or null when it cannot be written. */
  save: () => Promise<ArrayBuffer | Uint8Array | Blob | null>;
  scrollToPosition: (pos: number) => void;
  getZoom: () => number;
  setZoom: (zoom: number) => void;
  /** The pages to print, or null before the document has loaded. */
  printPages: () => WordPrintPages | null;
  pageSetup: () => void;
  format: (command: WordCommand) => void;
  insertTable: (rows: number, columns: number) => void;
  insertImage: () => void;
  insertPageBreak: () => void;
  insertTOC: () => void;
}

export interface OutlineEntry {
  level: number;
  text: string;
  pos: number;
}

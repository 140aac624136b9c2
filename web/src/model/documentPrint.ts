/// What a renderer hands the shell to print a document that the web view cannot print as it is
/// shown (a PDF is drawn page by page near the visible area only): one picture per sheet, at the
/// size the sheet has in the document. The shell puts the pictures into its print layer, prints
/// them through the host and releases them afterwards.

/** One printed sheet: a picture (an object URL) and the size of the document's page in points. */
export interface PrintSheet {
  url: string;
  widthPt: number;
  heightPt: number;
}

export interface PrintProgress {
  /** Sheets ready so far. */
  done: number;
  total: number;
}

export interface PreparedPrint {
  sheets: readonly PrintSheet[];
  /** Revokes the pictures' object URLs; safe to call more than once. */
  release(): void;
}

export interface PrintRequest {
  /** The address the document's view reads it from (its stream URL). */
  url: string;
  signal: AbortSignal;
  onProgress(progress: PrintProgress): void;
}

export interface DocumentPrinter {
  /** Draws every page as a sheet. Rejects with an AbortError when the signal fires. */
  prepare(request: PrintRequest): Promise<PreparedPrint>;
}

/**
 * A document that prints as markup the web view lays out on paper (a Word document's pages): a
 * detached copy of its content, the style rules it needs beyond the page's own, and the paper
 * the document asks for (the print dialog starts on it).
 */
export interface PrintMarkup {
  node: HTMLElement;
  css: string;
  paper?: { widthPt: number; heightPt: number };
}

/// pdf.js set up for this program: the module worker, the data folder under /pdfjs/, no string
/// evaluation, and documents read by ranges through a data transport.
import { getDocument, GlobalWorkerOptions, PasswordResponses, PDFDataRangeTransport, PDFWorker, type PDFDocumentLoadingTask } from 'pdfjs-dist';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';
import { CHUNK_BYTES, readFirst, readRange, tailStart } from './rangeSource';

GlobalWorkerOptions.workerSrc = workerUrl;

// One worker for every document: starting one (a large module) for each open would cost more than
// the first page. Made as the first document starts to load, so it starts while the bytes arrive.
let shared: PDFWorker | null = null;
function sharedWorker(): PDFWorker {
  if (!shared || shared.destroyed) shared = new PDFWorker();
  return shared;
}

export type { PageViewport, PDFDocumentProxy, PDFPageProxy, PDFDocumentLoadingTask, RenderTask } from 'pdfjs-dist';
export { RenderingCancelledException, TextLayer } from 'pdfjs-dist';

const DATA = '/pdfjs/';

export const DOCUMENT_OPTIONS = {
  cMapUrl: `${DATA}cmaps/`,
  cMapPacked: true,
  standardFontDataUrl: `${DATA}standard_fonts/`,
  iccUrl: `${DATA}iccs/`,
  wasmUrl: `${DATA}wasm/`,
  useWorkerFetch: false,
  isOffscreenCanvasSupported: false,
  isImageDecoderSupported: false,
  isEvalSupported: false,
  rangeChunkSize: CHUNK_BYTES,
  // Only the ranges the shown pages need are read; find reads the rest as it goes.
  disableAutoFetch: true,
  disableStream: true,
};

export type PasswordReason = 'needed' | 'incorrect';

export interface Opening {
  task: Promise<PDFDocumentLoadingTask>;
  /** Aborts the reads and destroys the loading task. */
  cancel(): void;
}

/** The user cancelled the password prompt. */
export class PasswordCancelled extends Error {
  constructor() {
    super('Password required to open this PDF.');
  }
}

/**
 * Opens the document at `url`: the start of the file first, then whatever ranges pdf.js asks for.
 * `onPassword` receives the reason and a function that hands pdf.js the password (or null to give up).
 */
export function openDocument(
  url: string,
  onPassword: (reason: PasswordReason, answer: (password: string | null) => void) => void,
  onReadError: (error: unknown) => void,
): Opening {
  const abort = new AbortController();
  let loading: PDFDocumentLoadingTask | null = null;
  const worker = sharedWorker();
  const task = readFirst(url, abort.signal).then((first) => {
    if (abort.signal.aborted) throw new DOMException('PDF load cancelled', 'AbortError');
    let source: Parameters<typeof getDocument>[0];
    if (first.whole) {
      source = { ...DOCUMENT_OPTIONS, data: first.bytes, worker };
    } else {
      // The cross-reference table is at the end of most files: read it while pdf.js reads the header.
      const tailBegin = tailStart(first.length);
      const tail = readRange(url, tailBegin, first.length, abort.signal);
      tail.catch(() => {});
      const range = new PDFDataRangeTransport(first.length, first.bytes);
      range.requestDataRange = (begin: number, end: number) => {
        const bytes =
          begin >= tailBegin
            ? tail.then((piece) => piece.slice(begin - tailBegin, end - tailBegin), () => readRange(url, begin, end, abort.signal))
            : readRange(url, begin, end, abort.signal);
        bytes.then(
          (piece) => range.onDataRange(begin, piece),
          (error: unknown) => {
            if (!abort.signal.aborted) onReadError(error);
          },
        );
      };
      source = { ...DOCUMENT_OPTIONS, range, worker };
    }
    loading = getDocument(source);
    loading.onPassword = (update: (password: string) => void, reason: number) => {
      onPassword(reason === PasswordResponses.INCORRECT_PASSWORD ? 'incorrect' : 'needed', (password) => {
        if (password === null) {
          void loading?.destroy();
          onReadError(new PasswordCancelled());
        } else update(password);
      });
    };
    return loading;
  });
  return {
    task,
    cancel: () => {
      abort.abort();
      void loading?.destroy();
    },
  };
}

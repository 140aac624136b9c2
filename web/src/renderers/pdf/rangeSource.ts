/// Reads a PDF through the stream scheme by byte ranges, so pdf.js can parse and draw the first page
/// while the rest of the file has not arrived (the web view hands a custom-scheme body to the page
/// slowly, a few KiB per turn of its loop). A server that ignores Range simply sends the whole file.

/** The first read: this many bytes from the start (also the chunk size pdf.js asks for). */
export const CHUNK_BYTES = 65_536;

/** How much of the file's end is read at once after its start. */
export const TAIL_BYTES = 2 * CHUNK_BYTES;

/** Where the read of the end begins: on a chunk boundary after the first chunk. */
export function tailStart(length: number): number {
  return Math.max(CHUNK_BYTES, Math.floor(Math.max(0, length - TAIL_BYTES) / CHUNK_BYTES) * CHUNK_BYTES);
}

export interface FirstRead {
  /** The file's length in bytes. */
  length: number;
  /** The bytes from offset 0: the whole file when `whole`. */
  bytes: Uint8Array;
  whole: boolean;
}

export class FetchError extends Error {}

function failed(response: Response): FetchError {
  return new FetchError(`PDF fetch failed: ${response.status} ${response.statusText}`.trim());
}

/** The total length of a 206 answer's `Content-Range: bytes a-b/total`, or null. */
export function totalOfContentRange(value: string | null): number | null {
  const match = value ? /\/\s*(\d+)\s*$/.exec(value) : null;
  return match ? Number(match[1]) : null;
}

async function wholeFile(url: string, signal: AbortSignal): Promise<FirstRead> {
  const response = await fetch(url, { signal });
  if (!response.ok) throw failed(response);
  const bytes = new Uint8Array(await response.arrayBuffer());
  return { length: bytes.byteLength, bytes, whole: true };
}

/** Reads the start of the file and learns its length. */
export async function readFirst(url: string, signal: AbortSignal): Promise<FirstRead> {
  const response = await fetch(url, { signal, headers: { Range: `bytes=0-${CHUNK_BYTES - 1}` } });
  // An empty file cannot satisfy any range: read it whole, and pdf.js names the fault.
  if (response.status === 416) return wholeFile(url, signal);
  if (!response.ok) throw failed(response);
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (response.status !== 206) return { length: bytes.byteLength, bytes, whole: true };
  const total = totalOfContentRange(response.headers.get('Content-Range'));
  if (total === null) return wholeFile(url, signal);
  return { length: total, bytes, whole: bytes.byteLength >= total };
}

/** One range, `end` exclusive. */
export async function readRange(url: string, begin: number, end: number, signal: AbortSignal): Promise<Uint8Array> {
  const response = await fetch(url, { signal, headers: { Range: `bytes=${begin}-${end - 1}` } });
  if (!response.ok) throw failed(response);
  const bytes = new Uint8Array(await response.arrayBuffer());
  // A whole-file answer still holds the range.
  return response.status === 206 ? bytes : bytes.subarray(begin, end);
}

/// Code highlighting: Shiki runs in a worker of its own (highlightWorker.ts), started with the first
/// request and ended once nothing has waited for colours for a while, so that the memory its
/// engine grew while colouring goes back to the system. The page sanitises the HTML it sends back
/// and keeps a cache of the results.
import DOMPurify from 'dompurify';
import type { HighlightReply, HighlightRequest } from './highlightWorker';

const CODE_CACHE_SIZE = 64;
const codeCache = new Map<string, string>();

const cacheKey = (lang: string | null | undefined, code: string) => `${lang || 'text'} ${code}`;

/** Cached highlighted HTML; a hit does not refresh the entry. */
export function cachedHighlight(lang: string | null | undefined, code: string): string | undefined {
  return codeCache.get(cacheKey(lang, code));
}

// --- the worker ------------------------------------------------------------------------------

/** How long the worker stays once nothing waits for colours; the next request starts a new one. */
const WORKER_IDLE_MS = 2000;

let worker: Worker | null = null;
// A highlighter that could not be created (or a worker that could not start) stays unavailable
// for the life of the page: code is then shown as plain text.
let unavailable = false;
let nextId = 1;
let idleTimer = 0;
const asked = new Map<number, { resolve: (html: string) => void; reject: (error: Error) => void }>();

function giveUp(reason: string): void {
  unavailable = true;
  worker?.terminate();
  worker = null;
  for (const { reject } of asked.values()) reject(new Error(reason));
  asked.clear();
}

function startWorker(): Worker {
  const started = new Worker(new URL('./highlightWorker.ts', import.meta.url), { type: 'module' });
  started.onmessage = (event: MessageEvent<HighlightReply>) => {
    const reply = event.data;
    if ('error' in reply && reply.unavailable) {
      giveUp(`code highlighting is not available: ${reply.error}`);
      return;
    }
    const waiting = asked.get(reply.id);
    asked.delete(reply.id);
    if (waiting) {
      if ('html' in reply) waiting.resolve(reply.html);
      else waiting.reject(new Error(reply.error));
    }
    endWhenIdle();
  };
  started.onerror = (event) => {
    event.preventDefault();
    giveUp('the code highlighting worker failed');
  };
  return started;
}

function endWhenIdle(): void {
  if (asked.size > 0 || queue.length > 0 || idleTimer) return;
  idleTimer = window.setTimeout(() => {
    idleTimer = 0;
    if (asked.size > 0 || queue.length > 0) return;
    worker?.terminate();
    worker = null;
  }, WORKER_IDLE_MS);
}

/** Shiki's HTML for the code, not yet sanitised. */
function inWorker(lang: string | null | undefined, code: string): Promise<string> {
  if (idleTimer) {
    window.clearTimeout(idleTimer);
    idleTimer = 0;
  }
  if (unavailable) return Promise.reject(new Error('code highlighting is not available'));
  try {
    worker ??= startWorker();
  } catch (error) {
    giveUp(String(error));
    return Promise.reject(error instanceof Error ? error : new Error(String(error)));
  }
  const id = nextId++;
  const reply = new Promise<string>((resolve, reject) => asked.set(id, { resolve, reject }));
  worker.postMessage({ id, lang, code } satisfies HighlightRequest);
  return reply;
}

// --- results ---------------------------------------------------------------------------------

// One highlighting of a text at a time, however many blocks show it.
const inflight = new Map<string, Promise<string>>();

/** Highlights with both themes as custom properties, sanitises and caches the HTML. */
export function highlightCode(lang: string | null | undefined, code: string): Promise<string> {
  const key = cacheKey(lang, code);
  const running = inflight.get(key);
  if (running) return running;
  const job = inWorker(lang, code)
    .then((raw) => {
      const html = DOMPurify.sanitize(raw);
      codeCache.set(key, html);
      if (codeCache.size > CODE_CACHE_SIZE) codeCache.delete(codeCache.keys().next().value as string);
      return html;
    })
    .finally(() => inflight.delete(key));
  inflight.set(key, job);
  return job;
}

// --- highlighting in the background ----------------------------------------------------------

interface Job {
  lang: string | null | undefined;
  code: string;
  resolve: (html: string) => void;
  reject: (error: unknown) => void;
  cancelled: boolean;
}

const queue: Job[] = [];
// Requests handed to the worker at once: enough to keep it busy, few enough that a request
// withdrawn while it waits (a block scrolled away, a document closed) is never sent.
const SENT_AT_ONCE = 4;
let sent = 0;

/** Code near the visible part is waiting for its colours (other background work may wait for it). */
export function highlightsPending(): boolean {
  return sent > 0 || queue.length > 0;
}

function sendMore(): void {
  while (sent < SENT_AT_ONCE && queue.length > 0) {
    const job = queue.shift()!;
    if (job.cancelled) continue;
    sent++;
    highlightCode(job.lang, job.code)
      .then(job.resolve, job.reject)
      .finally(() => {
        sent--;
        sendMore();
      });
  }
  endWhenIdle();
}

/**
 * Highlights in the worker, in the order asked (the blocks that came near the visible part, from
 * the top), so that code paints as plain text first and the code on screen is coloured first.
 * Each result comes back as a task of its own, so the page paints and answers input between them.
 * Returns the HTML and a function that withdraws the request.
 */
export function highlightInBackground(lang: string | null | undefined, code: string): { result: Promise<string>; cancel: () => void } {
  let job!: Job;
  const result = new Promise<string>((resolve, reject) => {
    job = { lang, code, resolve, reject, cancelled: false };
  });
  queue.push(job);
  sendMore();
  return {
    result,
    cancel: () => {
      job.cancelled = true;
    },
  };
}

/// Code highlighting: one Shiki highlighter (web bundle, both GitHub themes) and a cache of results.
import DOMPurify from 'dompurify';
import onigWasmUrl from 'shiki/onig.wasm?url';

type Highlighter = Awaited<ReturnType<typeof import('shiki/bundle/web')['createHighlighter']>>;

let highlighter: Promise<Highlighter> | null = null;

// The Oniguruma engine (WebAssembly, fetched with the first highlight): the grammars are written
// for it, so tokens come out the same in every web engine. Shiki's JavaScript engine translates
// the patterns into JavaScript regular expressions, and WebKit matches some of those (optional
// groups that start with an anchor) differently from run to run.
function createShikiHighlighter(): Promise<Highlighter> {
  return Promise.all([import('shiki/bundle/web'), import('shiki/engine/oniguruma')]).then(([web, onig]) =>
    web.createHighlighter({
      themes: ['github-light', 'github-dark'],
      langs: [],
      engine: onig.createOnigurumaEngine(() => fetch(onigWasmUrl).then((response) => response.arrayBuffer())),
    }),
  );
}

/** Created once; a failed creation stays failed for the life of the page. */
export function getHighlighter(): Promise<Highlighter> {
  highlighter ??= createShikiHighlighter();
  return highlighter;
}

const THEMES = { light: 'github-light', dark: 'github-dark' };

const CODE_CACHE_SIZE = 64;
const codeCache = new Map<string, string>();

const cacheKey = (lang: string | null | undefined, code: string) => `${lang || 'text'} ${code}`;

/** Cached highlighted HTML; a hit does not refresh the entry. */
export function cachedHighlight(lang: string | null | undefined, code: string): string | undefined {
  return codeCache.get(cacheKey(lang, code));
}

/** Highlights with both themes as custom properties, sanitises and caches the HTML. */
export async function highlightCode(lang: string | null | undefined, code: string): Promise<string> {
  const key = cacheKey(lang, code);
  const running = inflight.get(key);
  if (running) return running;
  const job = highlightNow(lang, code).finally(() => inflight.delete(key));
  inflight.set(key, job);
  return job;
}

// One highlighting of a text at a time, however many blocks show it.
const inflight = new Map<string, Promise<string>>();

async function highlightNow(lang: string | null | undefined, code: string): Promise<string> {
  const hl = await getHighlighter();
  let language = 'text';
  if (lang) {
    if (hl.getLoadedLanguages().includes(lang)) language = lang;
    else {
      try {
        await hl.loadLanguage(lang as Parameters<Highlighter['loadLanguage']>[0]);
        // A language's patterns are compiled on its first use, which takes tens of milliseconds
        // for the larger grammars: that is done on a one-letter text in a frame of its own, so
        // that it and the block's own highlighting never fall in the same frame.
        await yieldToPage();
        hl.codeToHtml('x', { lang, themes: THEMES, defaultColor: false });
        await yieldToPage();
        language = lang;
      } catch {
        language = 'text';
      }
    }
  }
  const raw = hl.codeToHtml(code, {
    lang: language,
    themes: THEMES,
    defaultColor: false,
  });
  const html = DOMPurify.sanitize(raw);
  const key = cacheKey(lang, code);
  codeCache.set(key, html);
  if (codeCache.size > CODE_CACHE_SIZE) codeCache.delete(codeCache.keys().next().value as string);
  return html;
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
let draining = false;

/** Code near the visible part is waiting for its colours (other background work may wait for it). */
export function highlightsPending(): boolean {
  return draining;
}
const BATCH_MS = 12;

// Where frames do not come (a page the window does not show), the work goes on after this long.
const FRAME_WAIT_MS = 100;

// Between batches the page gets a turn: the next frame is painted first, then input and the rest
// of its work run, so that two batches never fall in the same frame.
function yieldToPage(): Promise<void> {
  return new Promise<void>((done) => {
    const timer = window.setTimeout(done, FRAME_WAIT_MS);
    requestAnimationFrame(() => {
      window.clearTimeout(timer);
      window.setTimeout(done, 0);
    });
  });
}

async function drain(): Promise<void> {
  draining = true;
  try {
    while (queue.length > 0) {
      await yieldToPage();
      const start = performance.now();
      while (queue.length > 0 && performance.now() - start < BATCH_MS) {
        const job = queue.shift()!;
        if (job.cancelled) continue;
        try {
          job.resolve(await highlightCode(job.lang, job.code));
        } catch (error) {
          job.reject(error);
        }
      }
    }
  } finally {
    draining = false;
  }
}

/**
 * Highlights in small batches that leave the page responsive, in the order asked (the blocks that
 * came near the visible part, from the top), so that code paints as plain text first. The
 * highlighter starts loading with the request; languages load one at a time, as the batches reach
 * them. Returns the HTML and a function that withdraws the request.
 */
export function highlightInBackground(lang: string | null | undefined, code: string): { result: Promise<string>; cancel: () => void } {
  let job!: Job;
  const result = new Promise<string>((resolve, reject) => {
    job = { lang, code, resolve, reject, cancelled: false };
  });
  void getHighlighter().catch(() => {});
  queue.push(job);
  if (!draining) void drain();
  return {
    result,
    cancel: () => {
      job.cancelled = true;
    },
  };
}

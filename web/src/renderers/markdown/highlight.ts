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

const CODE_CACHE_SIZE = 64;
const codeCache = new Map<string, string>();

const cacheKey = (lang: string | null | undefined, code: string) => `${lang || 'text'} ${code}`;

/** Cached highlighted HTML; a hit does not refresh the entry. */
export function cachedHighlight(lang: string | null | undefined, code: string): string | undefined {
  return codeCache.get(cacheKey(lang, code));
}

/** Highlights with both themes as custom properties, sanitises and caches the HTML. */
export async function highlightCode(lang: string | null | undefined, code: string): Promise<string> {
  const hl = await getHighlighter();
  let language = 'text';
  if (lang) {
    if (hl.getLoadedLanguages().includes(lang)) language = lang;
    else {
      try {
        await hl.loadLanguage(lang as Parameters<Highlighter['loadLanguage']>[0]);
        language = lang;
      } catch {
        language = 'text';
      }
    }
  }
  const raw = hl.codeToHtml(code, {
    lang: language,
    themes: { light: 'github-light', dark: 'github-dark' },
    defaultColor: false,
  });
  const html = DOMPurify.sanitize(raw);
  const key = cacheKey(lang, code);
  codeCache.set(key, html);
  if (codeCache.size > CODE_CACHE_SIZE) codeCache.delete(codeCache.keys().next().value as string);
  return html;
}

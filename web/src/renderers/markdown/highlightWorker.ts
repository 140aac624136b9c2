/// Code highlighting off the page's thread: one Shiki highlighter (web bundle, both GitHub themes)
/// on the Oniguruma engine. The page ends this worker when it has been idle for a while: the
/// engine's WebAssembly memory grows with the patterns it compiles and never shrinks, and ending
/// the worker is the only way to give it back.
import onigWasmUrl from 'shiki/onig.wasm?url';

export interface HighlightRequest {
  id: number;
  lang: string | null | undefined;
  code: string;
}

/** `html` is Shiki's output, not yet sanitised; `unavailable` means the highlighter could not be created. */
export type HighlightReply = { id: number; html: string } | { id: number; error: string; unavailable?: boolean };

type Highlighter = Awaited<ReturnType<typeof import('shiki/bundle/web')['createHighlighter']>>;
type Language = Parameters<Highlighter['loadLanguage']>[0];

const THEMES = { light: 'github-light', dark: 'github-dark' };

// The Oniguruma engine: the grammars are written for it, so tokens come out the same in every
// web engine. Shiki's JavaScript engine translates the patterns into JavaScript regular
// expressions, and WebKit matches some of those (optional groups that start with an anchor)
// differently from run to run.
function createShikiHighlighter(): Promise<Highlighter> {
  return Promise.all([import('shiki/bundle/web'), import('shiki/engine/oniguruma')]).then(([web, onig]) =>
    web.createHighlighter({
      themes: ['github-light', 'github-dark'],
      langs: [],
      engine: onig.createOnigurumaEngine(() => fetch(onigWasmUrl).then((response) => response.arrayBuffer())),
    }),
  );
}

let highlighter: Promise<Highlighter> | null = null;

/** The language to highlight as: the one asked for once loaded, plain text for an unknown one. */
async function languageFor(hl: Highlighter, lang: string | null | undefined): Promise<string> {
  if (!lang) return 'text';
  if (hl.getLoadedLanguages().includes(lang)) return lang;
  try {
    await hl.loadLanguage(lang as Language);
    return lang;
  } catch {
    return 'text';
  }
}

async function highlight({ id, lang, code }: HighlightRequest): Promise<HighlightReply> {
  let hl: Highlighter;
  try {
    highlighter ??= createShikiHighlighter();
    hl = await highlighter;
  } catch (error) {
    return { id, error: String(error), unavailable: true };
  }
  try {
    const language = await languageFor(hl, lang);
    return { id, html: hl.codeToHtml(code, { lang: language, themes: THEMES, defaultColor: false }) };
  } catch (error) {
    return { id, error: String(error) };
  }
}

// One request at a time, in the order they came (the page asks for the code on screen first).
let turn: Promise<void> = Promise.resolve();
self.onmessage = (event: MessageEvent<HighlightRequest>) => {
  const request = event.data;
  turn = turn.then(async () => (self as unknown as Worker).postMessage(await highlight(request)));
};

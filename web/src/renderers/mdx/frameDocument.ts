/// The document of the MDX preview frame: a strict policy (scripts only inline and from `blob:`,
/// nothing from the network), the base style, an empty root and the runtime with the pane's session
/// id written into it.
import { installFrameFind } from '../../find/frameFindScript';
import { MODULE_BASE } from './moduleIds';
import { MESSAGE_PREFIX, mdxFrameRuntime } from './frameRuntime';

export const FRAME_POLICY =
  "default-src 'none'; script-src 'unsafe-inline' blob:; style-src 'unsafe-inline'; img-src data:; font-src data:; base-uri 'none'; form-action 'none'";

const SESSION_PLACEHOLDER = '__PK_SESSION_ID__';

const STYLE = [
  'html,body{margin:0;padding:0;background:transparent;color:inherit;font:inherit}',
  '#root{padding:1.5rem 2rem;min-height:100vh;box-sizing:border-box}',
  '.pk-mdx-runtime-error{margin:0.5rem 0;padding:0.75rem;border:1px solid #c46a3d;border-radius:6px;background:rgba(196,106,61,.08);color:inherit;white-space:pre-wrap;word-break:break-all;font-family:monospace;font-size:0.85em}',
  // The built-in components' look: quiet, so that the document's own components stand out.
  '.pk-mdx-callout{margin:1rem 0;padding:0.6rem 0.9rem;background:rgba(100,116,139,.08);border-radius:4px}',
  '.pk-mdx-label{font-weight:600;font-size:0.85em;letter-spacing:.02em;margin-bottom:0.25rem}',
  '.pk-mdx-grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(12rem,1fr));gap:1rem}',
  '.pk-mdx-code{margin:1rem 0;border:1px solid rgba(100,116,139,.3);border-radius:6px;overflow:auto}',
  '.pk-mdx-code pre{margin:0;padding:0.6rem 0.8rem}',
  '.pk-mdx-code-label{font-size:0.75em;opacity:.7;padding:0.3rem 0.8rem;border-bottom:1px solid rgba(100,116,139,.3)}',
  'pre.pk-mdx-code>code{display:block;padding:0.6rem 0.8rem}',
  '.pk-mdx-frontmatter{display:grid;grid-template-columns:max-content 1fr;gap:0.2rem 1rem;margin:0 0 1rem}',
  '.pk-mdx-frontmatter dt{font-weight:600}.pk-mdx-frontmatter dd{margin:0}',
  '.pk-mdx-table-wrap{overflow-x:auto}.pk-mdx-table-wrap table,#root table{border-collapse:collapse}',
  '#root th,#root td{border:1px solid rgba(100,116,139,.35);padding:0.3rem 0.6rem}',
  'a{color:#0066f1}',
].join('\n');

/** The runtime as script text, with the placeholder where the session id goes. */
function runtimeTemplate(): string {
  return `(${mdxFrameRuntime.toString()})("${SESSION_PLACEHOLDER}", ${JSON.stringify(MESSAGE_PREFIX)}, ${JSON.stringify(MODULE_BASE)}, ${installFrameFind.toString()});`;
}

/** What the frame takes from the pane's look (the frame cannot inherit across its boundary). */
export interface FrameLook {
  color?: string;
  fontFamily?: string;
  fontSize?: string;
  lineHeight?: string;
}

const cssValue = (value: string | undefined) => (value ?? '').replace(/[<>{};\\]/g, '');

export function frameDocument(sessionId: string, look: FrameLook = {}): string {
  if (!/^[A-Za-z0-9-]+$/.test(sessionId)) throw new Error('mdx: a session id is letters, digits and hyphens');
  const rules = (
    [
      ['color', look.color],
      ['font-family', look.fontFamily],
      ['font-size', look.fontSize],
      ['line-height', look.lineHeight],
    ] as const
  )
    .filter(([, value]) => value)
    .map(([name, value]) => `${name}:${cssValue(value)}`);
  const surface = rules.length > 0 ? `:root{${rules.join(';')}}` : '';
  return [
    '<!doctype html>',
    '<html><head>',
    '<meta charset="utf-8">',
    `<meta http-equiv="Content-Security-Policy" content="${FRAME_POLICY}">`,
    '<title>MDX preview</title>',
    `<style>${surface}\n${STYLE}</style>`,
    '</head><body>',
    '<div id="root"></div>',
    `<script data-pk-mdx-bridge>${runtimeTemplate().replace(SESSION_PLACEHOLDER, sessionId)}</script>`,
    '</body></html>',
  ].join('\n');
}

/** A fresh session id; without a random source, one made from the time and `Math.random`. */
export function newSessionId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const random = Array.from({ length: 8 }, () => Math.floor(Math.random() * 36).toString(36)).join('');
  return `mdx-${Date.now().toString(36)}-${random}`;
}

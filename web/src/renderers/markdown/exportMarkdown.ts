/// Markdown to a standalone HTML page, an HTML fragment, or plain text.
import rehypeStringify from 'rehype-stringify';
import remarkRehype from 'remark-rehype';
import { nodeText, parseMarkdown, withMarkdownSyntax } from './parse';

export const EXPORT_STYLESHEET = [
  ':root { color-scheme: light dark; }',
  'body { max-width: 44rem; margin: 3rem auto; padding: 0 1.25rem; font-family: Georgia, "Times New Roman", serif; font-size: 18px; line-height: 1.7; color: #1a1a1a; }',
  'h1, h2, h3, h4 { font-family: system-ui, sans-serif; line-height: 1.25; }',
  'pre { background: #f4f1ea; padding: 1rem; border-radius: 6px; overflow: auto; }',
  'code { font-family: ui-monospace, "SFMono-Regular", Menlo, monospace; font-size: 0.9em; }',
  'pre code { font-size: 0.85em; }',
  'blockquote { margin: 1.2em 0; padding-left: 1em; border-left: 3px solid #c9bfa9; color: #4a4438; }',
  'table { border-collapse: collapse; }',
  'th, td { border: 1px solid #d8d0c0; padding: 0.4em 0.7em; }',
  'img { max-width: 100%; height: auto; }',
  'a { color: #8f4d2e; }',
  '@media (prefers-color-scheme: dark) { body { background: #1a1a1a; color: #e7e2d8; } pre { background: #26241f; } a { color: #d98a5e; } }',
]
  .map((rule) => `  ${rule}`)
  .join('\n');

function buildExporter() {
  return withMarkdownSyntax().use(remarkRehype).use(rehypeStringify);
}
let exporter: ReturnType<typeof buildExporter> | null = null;

/** HTML for the source; raw HTML is dropped, math stays as marked-up TeX, code is not highlighted. */
export function markdownToHtmlFragment(source: string): string {
  exporter ??= buildExporter();
  return String(exporter.processSync(source));
}

const escapeTitle = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

export function markdownToHtmlDocument(source: string, title = 'Document'): string {
  return [
    '<!doctype html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    `<title>${escapeTitle(title)}</title>`,
    `<style>\n${EXPORT_STYLESHEET}\n</style>`,
    '</head>',
    '<body>',
    markdownToHtmlFragment(source),
    '</body>',
    '</html>',
    '',
  ].join('\n');
}

export function markdownToPlainText(source: string): string {
  const parts = parseMarkdown(source)
    .children.map((node) => nodeText(node).trim())
    .filter((text) => text !== '');
  return `${parts.join('\n\n')}\n`;
}

/// What live editing needs of a page text: its style sheets, and the text without them, so that a
/// change inside `style` elements alone is applied without rebuilding the frame.

const STYLE = /(<style\b[^>]*>)([\s\S]*?)(<\/style\s*>)/gi;

/** The text of every `style` element, joined with line breaks. */
export function styleTexts(html: string): string {
  return Array.from(html.matchAll(STYLE), (m) => m[2]).join('\n');
}

/** The text with every style element's content emptied. */
export function withoutStyles(html: string): string {
  return html.replace(STYLE, '$1$3');
}

/** Whether two texts differ only inside style elements. */
export function differsOnlyInStyles(a: string, b: string): boolean {
  return a !== b && withoutStyles(a) === withoutStyles(b);
}

/// Pure text operations of the editor: the toolbar's edits, formatting, the lint source, link
/// building and the centring arithmetic. Nothing here touches the editor library, so these run in
/// unit tests and in the first chunk's neighbours without loading it.

/** A whole-text edit: the new text and the selection to set in it. */
export interface TextEdit {
  text: string;
  anchor: number;
  head: number;
}

export interface Selection {
  from: number;
  to: number;
}

/**
 * Wraps the selected text in `open` … `close`. White space at either end of the selection stays
 * outside the markers; a selection of nothing but white space becomes the two markers with the
 * caret between them.
 */
export function applyInlineWrap(text: string, sel: Selection, open: string, close: string = open): TextEdit {
  const from = Math.min(sel.from, sel.to);
  const to = Math.max(sel.from, sel.to);
  const picked = text.slice(from, to);
  if (picked.trim() === '') {
    const next = text.slice(0, from) + open + close + text.slice(to);
    const caret = from + open.length;
    return { text: next, anchor: caret, head: caret };
  }
  const lead = picked.length - picked.trimStart().length;
  const trail = picked.length - picked.trimEnd().length;
  const core = picked.slice(lead, picked.length - trail);
  const start = from + lead;
  const next = text.slice(0, start) + open + core + close + text.slice(to - trail);
  return { text: next, anchor: start + open.length, head: start + open.length + core.length };
}

function lineStartOf(text: string, pos: number): number {
  return text.lastIndexOf('\n', pos - 1) + 1;
}

function lineEndOf(text: string, pos: number): number {
  const end = text.indexOf('\n', pos);
  return end < 0 ? text.length : end;
}

/** Inserts `prefix` at the start of the line holding the selection start; the selection moves with it. */
export function applyLinePrefix(text: string, sel: Selection, prefix: string): TextEdit {
  const start = lineStartOf(text, Math.min(sel.from, sel.to));
  return { text: text.slice(0, start) + prefix + text.slice(start), anchor: sel.from + prefix.length, head: sel.to + prefix.length };
}

/** Sets the heading level (0: paragraph) of the line holding the selection start. */
export function applyHeadingLevel(text: string, sel: Selection, level: number): TextEdit {
  const start = lineStartOf(text, Math.min(sel.from, sel.to));
  const end = lineEndOf(text, start);
  const line = text.slice(start, end);
  const bare = line.replace(/^#{1,6}\s+/, '');
  const next = (level > 0 ? `${'#'.repeat(Math.min(6, level))} ` : '') + bare;
  const delta = next.length - line.length;
  const move = (pos: number) => (pos < start ? pos : Math.max(start, pos + delta));
  return { text: text.slice(0, start) + next + text.slice(end), anchor: move(sel.from), head: move(sel.to) };
}

/**
 * Inserts a block at the selection start, on a line of its own: a line break goes first unless the
 * start is at the beginning of a line. The caret lands `caret` characters into the block (its end
 * by default); the selected text stays after the block.
 */
export function applyInsertBlock(text: string, sel: Selection, block: string, caret: number = block.length): TextEdit {
  const at = Math.min(sel.from, sel.to);
  const lead = at === 0 || text[at - 1] === '\n' ? '' : '\n';
  const next = text.slice(0, at) + lead + block + text.slice(at);
  const pos = at + lead.length + caret;
  return { text: next, anchor: pos, head: pos };
}

/** `prefix` + text + "](" + address + ")"; an empty text becomes "image" for images, "link" otherwise. */
export function buildMarkdownLink(prefix: '[' | '![', text: string, address: string): string {
  const shown = text === '' ? (prefix === '![' ? 'image' : 'link') : text;
  return `${prefix}${shown}](${address})`;
}

/** The text a pasted image becomes: an `<img>` in HTML, a Markdown image otherwise. */
export function buildImageEmbed(language: string, url: string): string {
  return language === 'html' ? `<img src="${url}" alt="" />` : `![](${url})`;
}

/** Plain formatting: LF line endings, no trailing blanks on any line, exactly one final LF. */
export function formatPlainSource(text: string): string {
  return `${text
    .replace(/\r\n?/g, '\n')
    .replace(/[ \t]+$/gm, '')
    .replace(/\n+$/, '')}\n`;
}

const VOID_TAGS = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr']);
const TOKEN = /<!--[\s\S]*?-->|<!\[CDATA\[[\s\S]*?\]\]>|<![^>]*>|<[^>]*>|[^<]+|</g;

function tagName(tag: string): string | null {
  const m = /^<\/?\s*([A-Za-z][\w:.-]*)/.exec(tag);
  return m ? m[1]!.toLowerCase() : null;
}

const isClosing = (tag: string) => /^<\//.test(tag);
const isTag = (token: string) => token.startsWith('<') && token.endsWith('>') && token.length > 1;

/** A tag that opens no element: nameless, self-closed, a declaration or instruction, or a void element. */
function isVoidLike(tag: string): boolean {
  if (tag.startsWith('<![CDATA[')) return false;
  if (tag.startsWith('<!') || tag.startsWith('<?')) return true;
  if (tag.endsWith('/>')) return true;
  const name = tagName(tag);
  return name === null || VOID_TAGS.has(name);
}

/** Indents HTML by its tags: one token per line, two spaces per open element. */
export function formatHtmlSource(text: string): string {
  const source = text.replace(/\r\n?/g, '\n');
  const tokens = (source.match(TOKEN) ?? []).map((t) => t.trim()).filter((t) => t !== '');
  const lines: string[] = [];
  let depth = 0;
  const put = (line: string) => lines.push('  '.repeat(depth) + line);
  for (let i = 0; i < tokens.length; i += 1) {
    const token = tokens[i]!;
    const comment = token.startsWith('<!--') || token.startsWith('<![CDATA[');
    if (!isTag(token) || comment) {
      put(token);
      continue;
    }
    if (isClosing(token)) {
      depth = Math.max(0, depth - 1);
      put(token);
      continue;
    }
    const name = tagName(token);
    const text = tokens[i + 1];
    const after = tokens[i + 2];
    if (name && text !== undefined && after !== undefined && !isTag(text) && isClosing(after) && tagName(after) === name) {
      put(token + text + after);
      i += 2;
      continue;
    }
    put(token);
    if (!isVoidLike(token)) depth += 1;
  }
  return `${lines.join('\n')}\n`;
}

/** The formatted text of a language's source ("fmt", Shift-Alt-f, format on save). */
export function formatSource(language: string, text: string): string {
  return language === 'html' ? formatHtmlSource(text) : formatPlainSource(text);
}

export interface SourceDiagnostic {
  from: number;
  to: number;
  severity: 'info' | 'warning';
  message: string;
  source: string;
}

/** The lint source: trailing white space, and for HTML unbalanced tags; sorted by position. */
export function sourceDiagnostics(language: string, text: string): SourceDiagnostic[] {
  if (language === 'plain') return [];
  const out: SourceDiagnostic[] = [];
  const trailing = /[ \t]+$/gm;
  for (let m = trailing.exec(text); m; m = trailing.exec(text)) {
    out.push({ from: m.index, to: m.index + m[0].length, severity: 'info', message: 'Trailing whitespace.', source: 'Paperlark' });
  }
  if (language === 'html') {
    const stack: Array<{ name: string; from: number; to: number }> = [];
    const warn = (from: number, to: number, message: string) => out.push({ from, to, severity: 'warning', message, source: 'Paperlark' });
    const scan = /<!--[\s\S]*?(?:-->|$)|<![^>]*>?|<\/?[A-Za-z][^>]*>/g;
    for (let m = scan.exec(text); m; m = scan.exec(text)) {
      const tag = m[0];
      if (tag.startsWith('<!') || isVoidLike(tag)) continue;
      const name = tagName(tag)!;
      const from = m.index;
      const to = from + tag.length;
      if (!isClosing(tag)) {
        stack.push({ name, from, to });
        continue;
      }
      const open = stack.pop();
      if (!open) warn(from, to, `Closing </${name}> has no opening tag.`);
      else if (open.name !== name) {
        warn(from, to, `Closing </${name}> does not match <${open.name}>.`);
        stack.push(open);
      }
    }
    for (const open of stack) warn(open.from, open.to, `<${open.name}> is not closed.`);
  }
  return out.sort((a, b) => a.from - b.from || a.to - b.to);
}

/**
 * Where to scroll so that a line block sits in the vertical centre: the block's top less half the
 * room left around it, clamped to the scrollable range.
 */
export function centredScrollTop(blockTop: number, blockHeight: number, viewportHeight: number, scrollHeight: number): number {
  const target = blockTop - Math.max(0, (viewportHeight - blockHeight) / 2);
  const max = Math.max(0, scrollHeight - viewportHeight);
  return Math.min(max, Math.max(0, target));
}

/** Whether a centring pass must scroll again (more than 2 px off), within its 5 tries. */
export function needsRecentre(current: number, target: number, attempt: number): boolean {
  return attempt < 5 && Math.abs(current - target) > 2;
}

/** A go-to-line entry as a line number clamped to the document, or null when it is not a number. */
export function parseGoToLine(value: string, lineCount: number): number | null {
  const n = Number.parseInt(value.trim(), 10);
  if (!Number.isFinite(n)) return null;
  return Math.min(Math.max(1, n), Math.max(1, lineCount));
}

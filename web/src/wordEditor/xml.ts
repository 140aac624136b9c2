/// A small XML reader that keeps where every node came from in the source text, so that a part can
/// be written back with everything the editor did not change copied byte for byte.

export interface XmlElement {
  type: 'el';
  name: string;
  attrs: Record<string, string>;
  children: XmlNode[];
  /** Source offsets: the whole element, and the end of its start tag. */
  start: number;
  end: number;
  openEnd: number;
}

export interface XmlText {
  type: 'text';
  text: string;
  start: number;
  end: number;
}

/** Comments, processing instructions and declarations: kept as source only. */
export interface XmlOther {
  type: 'other';
  start: number;
  end: number;
}

export type XmlNode = XmlElement | XmlText | XmlOther;

const ENTITIES: Record<string, string> = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };

export function decodeEntities(text: string): string {
  if (!text.includes('&')) return text;
  return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);/g, (whole, body: string) => {
    if (body[0] === '#') {
      const code = body[1] === 'x' || body[1] === 'X' ? parseInt(body.slice(2), 16) : parseInt(body.slice(1), 10);
      return Number.isFinite(code) && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    }
    return ENTITIES[body] ?? whole;
  });
}

export function escapeText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

export function escapeAttr(text: string): string {
  return escapeText(text).replace(/"/g, '&quot;');
}

const NAME_END = /[\s/>]/;

/** Parses a whole part; throws on text that is not well-formed enough to walk. */
export function parseXml(src: string): XmlElement {
  const root: XmlElement = { type: 'el', name: '#document', attrs: {}, children: [], start: 0, end: src.length, openEnd: 0 };
  const stack: XmlElement[] = [root];
  let i = 0;
  const n = src.length;
  while (i < n) {
    const lt = src.indexOf('<', i);
    const top = stack[stack.length - 1]!;
    if (lt < 0) {
      top.children.push({ type: 'text', text: decodeEntities(src.slice(i)), start: i, end: n });
      break;
    }
    if (lt > i) top.children.push({ type: 'text', text: decodeEntities(src.slice(i, lt)), start: i, end: lt });
    if (src.startsWith('<!--', lt)) {
      const close = src.indexOf('-->', lt + 4);
      if (close < 0) throw new Error('unterminated comment');
      top.children.push({ type: 'other', start: lt, end: close + 3 });
      i = close + 3;
    } else if (src.startsWith('<![CDATA[', lt)) {
      const close = src.indexOf(']]>', lt + 9);
      if (close < 0) throw new Error('unterminated CDATA');
      top.children.push({ type: 'text', text: src.slice(lt + 9, close), start: lt, end: close + 3 });
      i = close + 3;
    } else if (src[lt + 1] === '?' || src[lt + 1] === '!') {
      const close = src.indexOf('>', lt);
      if (close < 0) throw new Error('unterminated declaration');
      top.children.push({ type: 'other', start: lt, end: close + 1 });
      i = close + 1;
    } else if (src[lt + 1] === '/') {
      const close = src.indexOf('>', lt);
      if (close < 0) throw new Error('unterminated end tag');
      const name = src.slice(lt + 2, close).trim();
      if (top.name !== name || stack.length === 1) throw new Error(`mismatched end tag </${name}>`);
      top.end = close + 1;
      stack.pop();
      i = close + 1;
    } else {
      let j = lt + 1;
      while (j < n && !NAME_END.test(src[j]!)) j++;
      const name = src.slice(lt + 1, j);
      const attrs: Record<string, string> = {};
      for (;;) {
        while (j < n && /\s/.test(src[j]!)) j++;
        if (j >= n) throw new Error('unterminated start tag');
        if (src[j] === '>' || (src[j] === '/' && src[j + 1] === '>')) break;
        const eq = src.indexOf('=', j);
        if (eq < 0) throw new Error('attribute without value');
        const key = src.slice(j, eq).trim();
        let q = eq + 1;
        while (/\s/.test(src[q]!)) q++;
        const quote = src[q];
        if (quote !== '"' && quote !== "'") throw new Error('unquoted attribute');
        const endQuote = src.indexOf(quote, q + 1);
        if (endQuote < 0) throw new Error('unterminated attribute');
        attrs[key] = decodeEntities(src.slice(q + 1, endQuote));
        j = endQuote + 1;
      }
      const selfClosing = src[j] === '/';
      const openEnd = j + (selfClosing ? 2 : 1);
      const el: XmlElement = { type: 'el', name, attrs, children: [], start: lt, end: openEnd, openEnd };
      top.children.push(el);
      if (!selfClosing) stack.push(el);
      i = openEnd;
    }
  }
  if (stack.length > 1) throw new Error(`unclosed element <${stack[stack.length - 1]!.name}>`);
  return root;
}

export function elements(el: XmlElement, name?: string): XmlElement[] {
  const found: XmlElement[] = [];
  for (const child of el.children) if (child.type === 'el' && (name === undefined || child.name === name)) found.push(child);
  return found;
}

export function child(el: XmlElement | undefined, name: string): XmlElement | undefined {
  if (!el) return undefined;
  for (const c of el.children) if (c.type === 'el' && c.name === name) return c;
  return undefined;
}

/** The first descendant with the name, depth first. */
export function descendant(el: XmlElement, name: string): XmlElement | undefined {
  for (const c of el.children) {
    if (c.type !== 'el') continue;
    if (c.name === name) return c;
    const deeper = descendant(c, name);
    if (deeper) return deeper;
  }
  return undefined;
}

/** The decoded text of every text node below, in order. */
export function textOf(el: XmlElement): string {
  let out = '';
  for (const c of el.children) {
    if (c.type === 'text') out += c.text;
    else if (c.type === 'el') out += textOf(c);
  }
  return out;
}

export function raw(src: string, node: { start: number; end: number }): string {
  return src.slice(node.start, node.end);
}

/** The start tag of an element exactly as written (self-closing ones end in "/>"). */
export function openTag(src: string, el: XmlElement): string {
  return src.slice(el.start, el.openEnd);
}

/** Builds a start tag from a name and attributes. */
export function tag(name: string, attrs: Record<string, string | number | undefined> = {}, selfClose = false): string {
  let out = `<${name}`;
  for (const [key, value] of Object.entries(attrs)) if (value !== undefined) out += ` ${key}="${escapeAttr(String(value))}"`;
  return out + (selfClose ? '/>' : '>');
}

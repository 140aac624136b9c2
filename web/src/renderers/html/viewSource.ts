/// View source: the stretches of text of a page's source with the element each sits in, and the
/// one a right-clicked element's description matches best.
import type { ContextTarget } from './messages';

export interface TextRange {
  start: number;
  end: number;
  /** The source as written between the two offsets. */
  raw: string;
  text: string;
  collapsed: string;
  tagName: string;
  id: string;
  classes: string[];
}

const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr']);
const HIDDEN = new Set(['script', 'style', 'noscript', 'template']);

const collapse = (text: string) => text.replace(/\s+/g, ' ').trim();

let decoder: HTMLTextAreaElement | null = null;
/** Character references decoded (`&amp;` → `&`). */
export function decodeEntities(text: string): string {
  if (!text.includes('&')) return text;
  if (typeof document === 'undefined') return text.replace(/&amp;/g, '&').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&nbsp;/g, '\u00a0');
  decoder ??= document.createElement('textarea');
  decoder.innerHTML = text;
  return decoder.value;
}

interface Open {
  tag: string;
  id: string;
  classes: string[];
}

function attribute(tag: string, name: string): string {
  const match = new RegExp(`\\s${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)'|([^\\s>]+))`, 'i').exec(tag);
  return match ? decodeEntities(match[1] ?? match[2] ?? match[3] ?? '') : '';
}

export function textRanges(source: string): TextRange[] {
  const ranges: TextRange[] = [];
  const stack: Open[] = [];
  let at = 0;
  const pushText = (start: number, end: number) => {
    if (end <= start) return;
    if (stack.some((open) => HIDDEN.has(open.tag))) return;
    const raw = source.slice(start, end);
    if (!raw.trim()) return;
    const text = decodeEntities(raw);
    const top = stack[stack.length - 1];
    ranges.push({ start, end, raw, text, collapsed: collapse(text), tagName: top?.tag ?? '', id: top?.id ?? '', classes: top?.classes ?? [] });
  };
  while (at < source.length) {
    const lt = source.indexOf('<', at);
    if (lt < 0) {
      pushText(at, source.length);
      break;
    }
    // Inside script or style, only the element's own end tag ends the text.
    const top = stack[stack.length - 1];
    if (top && (top.tag === 'script' || top.tag === 'style')) {
      const close = source.toLowerCase().indexOf(`</${top.tag}`, at);
      if (close < 0) break;
      at = close;
      const end = source.indexOf('>', close);
      stack.pop();
      at = end < 0 ? source.length : end + 1;
      continue;
    }
    pushText(at, lt);
    let end: number;
    if (source.startsWith('<!--', lt)) {
      end = source.indexOf('-->', lt + 4);
      at = end < 0 ? source.length : end + 3;
      continue;
    }
    if (source.startsWith('<![CDATA[', lt)) {
      end = source.indexOf(']]>', lt);
      at = end < 0 ? source.length : end + 3;
      continue;
    }
    if (source[lt + 1] === '!' || source[lt + 1] === '?') {
      end = source.indexOf('>', lt);
      at = end < 0 ? source.length : end + 1;
      continue;
    }
    const tagMatch = /^<(\/?)([a-zA-Z][\w:-]*)/.exec(source.slice(lt, lt + 64));
    if (!tagMatch) {
      // A lone "<" is text.
      pushText(lt, lt + 1);
      at = lt + 1;
      continue;
    }
    // The tag ends at the first ">" outside quotes.
    let i = lt + tagMatch[0].length;
    let quote = '';
    for (; i < source.length; i++) {
      const c = source[i];
      if (quote) {
        if (c === quote) quote = '';
      } else if (c === '"' || c === "'") quote = c;
      else if (c === '>') break;
    }
    const tagText = source.slice(lt, i + 1);
    at = i + 1;
    const name = tagMatch[2]!.toLowerCase();
    if (tagMatch[1]) {
      const index = stack.map((open) => open.tag).lastIndexOf(name);
      if (index >= 0) stack.length = index;
      continue;
    }
    if (VOID.has(name) || /\/\s*>$/.test(tagText)) continue;
    stack.push({ tag: name, id: attribute(tagText, 'id'), classes: attribute(tagText, 'class').split(/\s+/).filter(Boolean) });
  }
  return ranges;
}

export function scoreRange(range: TextRange, target: ContextTarget): number {
  const wanted = collapse(decodeEntities(target.text)).toLowerCase();
  const have = range.collapsed.toLowerCase();
  let score = 0;
  if (wanted && have.includes(wanted)) score += have === wanted ? 40 : 10;
  if (target.id && range.id === target.id) score += 50;
  if (target.tagName && range.tagName === target.tagName) score += 8;
  for (const name of target.classNames) if (range.classes.includes(name)) score += 6;
  return score;
}

/** The stretch of source to select for the target: {start, end}, or null when nothing fits. */
export function locateSource(ranges: readonly TextRange[], target: ContextTarget): { start: number; end: number } | null {
  let best: TextRange | null = null;
  let bestScore = 0;
  for (const range of ranges) {
    const score = scoreRange(range, target);
    if (score > bestScore) {
      best = range;
      bestScore = score;
    }
  }
  if (!best) return null;
  const wanted = target.text.trim();
  if (wanted) {
    // Looked for as written in the source, then in the decoded text when that has the same length.
    const sources = best.text.length === best.raw.length ? [best.raw, best.text] : [best.raw];
    for (const hay of sources) {
      let index = hay.indexOf(wanted);
      if (index < 0) index = hay.toLowerCase().indexOf(wanted.toLowerCase());
      if (index >= 0) return { start: best.start + index, end: best.start + index + wanted.length };
    }
  }
  return { start: best.start, end: best.end };
}

import { describe, expect, it } from 'vitest';
import { findMatches } from '../../src/find/match';
import { HISTORY_LIMIT, recordQuery } from '../../src/find/history';

const spans = (text: string, query: string, options = {}) => findMatches(text, query, options).map((m) => [m.start, m.end]);

describe('findMatches', () => {
  it.each([
    ['whole word in a sentence', 'the cat sat', 'cat', { wholeWord: true }, [[4, 7]]],
    ['whole word not inside a longer word', 'concat', 'cat', { wholeWord: true }, []],
    ['underscore is a word character', 'cat_2', 'cat', { wholeWord: true }, []],
    ['punctuation bounds a word', 'cat. (cat)', 'cat', { wholeWord: true }, [[0, 3], [6, 9]]],
    ['case folded by default', 'Cat cat CAT', 'cat', {}, [[0, 3], [4, 7], [8, 11]]],
    ['match case', 'Cat cat CAT', 'Cat', { matchCase: true }, [[0, 3]]],
    ['matches never overlap', 'aaaa', 'aa', {}, [[0, 2], [2, 4]]],
    ['a rejected candidate still moves the search on', 'aaa a', 'a', { wholeWord: true }, [[4, 5]]],
    ['empty query', 'abc', '', {}, []],
    ['letters of other scripts are word characters', 'кошка кот', 'кот', { wholeWord: true }, [[6, 9]]],
    ['digits of other scripts are word characters', 'cat٣ cat', 'cat', { wholeWord: true }, [[5, 8]]],
    ['CJK letters are word characters', '猫cat', 'cat', { wholeWord: true }, []],
    ['letters outside the basic plane are word characters', '𝐀cat cat', 'cat', { wholeWord: true }, [[6, 9]]],
    ['Greek case folding', 'ΣΟΦΙΑ σοφια', 'σοφια', {}, [[0, 5], [6, 11]]],
  ])('%s', (_name, text, query, options, expected) => {
    expect(spans(text, query, options)).toEqual(expected);
  });

  it('keeps offsets right where lower-casing lengthens a letter (Turkish dotted I)', () => {
    // "İ" lower-cases to two characters; the match after it must still point at the original text.
    const text = 'İstanbul and İSTANBUL';
    const found = findMatches(text, 'İstanbul');
    expect(found.map((m) => text.slice(m.start, m.end))).toEqual(['İstanbul', 'İSTANBUL']);
    expect(findMatches(text, 'stanbul', { wholeWord: true })).toEqual([]);
    expect(findMatches(text, 'stanbul')).toEqual([{ start: 1, end: 8 }, { start: 14, end: 21 }]);
    expect(findMatches('İİ cat', 'cat')).toEqual([{ start: 3, end: 6 }]);
  });

  it('finds the dotless ı only as itself', () => {
    expect(spans('ılık ilik', 'ılık')).toEqual([[0, 4]]);
    expect(spans('ILIK', 'ılık')).toEqual([]);
  });
});

describe('find history', () => {
  it.each([
    ['trims the query', [], '  cat  ', ['cat']],
    ['ignores an empty query', ['dog'], '   ', ['dog']],
    ['moves a repeated query to the front', ['a', 'b', 'c'], 'c', ['c', 'a', 'b']],
    ['is case-sensitive about duplicates', ['cat'], 'Cat', ['Cat', 'cat']],
  ])('%s', (_name, before, query, after) => {
    expect(recordQuery(before, query)).toEqual(after);
  });

  it('keeps only the newest twelve', () => {
    let history: string[] = [];
    for (let i = 1; i <= 13; i++) history = recordQuery(history, `q${i}`);
    expect(history).toHaveLength(HISTORY_LIMIT);
    expect(history[0]).toBe('q13');
    expect(history).not.toContain('q1');
  });
});

describe('span marks', () => {
  it('wraps matches across element boundaries, marks the active one and unwraps to the original', async () => {
    const { wrapMatches, unwrapMatches, collectTextNodes, entriesText } = await import('../../src/find/match');
    const root = document.createElement('div');
    root.innerHTML = '<p>The <b>ca</b>t sat</p><p hidden style="display:none">cat</p><p>a cat</p>';
    document.body.appendChild(root);
    const original = root.innerHTML;
    const text = entriesText(collectTextNodes(root));
    expect(text).toBe('The cat sat\na cat');
    const matches = findMatches(text, 'cat');
    wrapMatches(root, matches, 1);
    const spans = Array.from(root.querySelectorAll('.pk-find-span'), (s) => [s.textContent, s.classList.contains('pk-find-span-active')]);
    expect(spans).toEqual([['ca', false], ['t', false], ['cat', true]]);
    unwrapMatches(root);
    expect(root.innerHTML).toBe(original);
    root.remove();
  });
});

describe('offset to node', () => {
  it('maps offsets to the first node holding them, gaps to the next node and the end past the last', async () => {
    const { collectTextNodes, offsetToNode } = await import('../../src/find/match');
    const root = document.createElement('div');
    root.innerHTML = '<p>ab<b>cd</b></p><p>ef</p>';
    document.body.appendChild(root);
    const entries = collectTextNodes(root);
    const at = (offset: number) => {
      const { node, offset: inner } = offsetToNode(entries, offset);
      return `${node.data}:${inner}`;
    };
    expect([0, 2, 3, 4, 5, 6, 7, 99].map(at)).toEqual(['ab:0', 'ab:2', 'cd:1', 'cd:2', 'ef:0', 'ef:1', 'ef:2', 'ef:2']);
    expect(() => offsetToNode([], 0)).toThrow('No text nodes found to map offset');
    root.remove();
  });
});

describe('where the bar opens and who places it', () => {
  it('opens on a tab with a provider, on HTML shown as a page and on Word; renderers place it for their formats and source views', async () => {
    const { canOpenFind, rendererPlacesBar } = await import('../../src/find/FindHost');
    const { searchRegistry } = await import('../../src/find/registry');
    const provider = (kind: 'source' | 'html-preview') => ({ kind, canReplace: false, supportsMatchCase: true, supportsWholeWord: true, find: () => ({ count: 0, activeIndex: -1 }), next: () => ({ count: 0, activeIndex: -1 }), prev: () => ({ count: 0, activeIndex: -1 }), close: () => {} });
    searchRegistry.set('/a.md', provider('source'));
    const tab = (path: string, format: string, view?: string) => ({ path, name: path, format, view });
    expect(
      [tab('/a.md', 'md'), tab('/b.md', 'md'), tab('/c.html', 'html', 'preview'), tab('/c.html', 'html', 'interactive'), tab('/c.html', 'html', 'source'), tab('/d.docx', 'docx'), tab('/e.png', 'image')].map(canOpenFind),
    ).toEqual([true, false, true, true, false, true, false]);
    searchRegistry.drop('/a.md');
    expect(
      [
        [tab('/x.pdf', 'pdf'), null],
        [tab('/x.txt', 'txt'), null],
        [tab('/x.docx', 'docx'), null],
        [tab('/x.md', 'md', 'source'), null],
        [tab('/x.md', 'md', 'preview'), null],
        [tab('/x.mdx', 'mdx'), null],
        [tab('/x.html', 'html', 'interactive'), provider('html-preview')],
        [tab('/x.html', 'html', 'interactive'), provider('source')],
        [tab('/x.png', 'image'), null],
      ].map(([t, p]) => rendererPlacesBar(t as ReturnType<typeof tab>, p as ReturnType<typeof provider> | null)),
    ).toEqual([true, true, true, true, false, false, false, true, false]);
  });
});

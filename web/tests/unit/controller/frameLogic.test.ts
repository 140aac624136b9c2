import { describe, expect, it } from 'vitest';
import { addRecentUrl, paletteScore, parseRecentUrls, rankPalette, zoomLabel, zoomStep, READING_RANGE } from '../../../src/views/frame/logic';
import { statusLabels } from '../../../src/views/frame/textCounts';

describe('palette scoring', () => {
  it('scores "ne" as in the examples', () => {
    expect(paletteScore('ne', 'New text document')).toBe(0);
    expect(paletteScore('ne', 'Open file…')).toBe(10);
    expect(paletteScore('ne', 'Duplicate as draft')).toBeNull();
    expect(paletteScore('', 'anything')).toBe(0);
  });

  it('ranks by score and keeps the original order among equal scores, at most 50', () => {
    const items = ['Open file…', 'Settings', 'New text document', 'Next'].map((label) => ({ label }));
    expect(rankPalette(items, 'ne').map((i) => i.label)).toEqual(['New text document', 'Next', 'Open file…']);
    expect(rankPalette(items, '').map((i) => i.label)).toEqual(['Open file…', 'Settings', 'New text document', 'Next']);
    expect(rankPalette(Array.from({ length: 80 }, (_, i) => ({ label: `item ${i}` })), 'i')).toHaveLength(50);
  });
});

describe('status bar counts', () => {
  it.each([
    ['hello', ['1 words', '5 chars', '~1 min read']],
    ['', ['0 words', '0 chars', '~0 min read']],
    ['  two\n words ', ['2 words', '13 chars', '~1 min read']],
    // White space beyond ASCII separates words too (as \s does).
    ['\u00a0a\u3000b\ufeffc\u2028d\u200ae', ['5 words', '10 chars', '~1 min read']],
    [Array(1500).fill('w').join(' '), ['1,500 words', '2,999 chars', '~7 min read']],
  ])('%j', (text, labels) => expect(statusLabels(text, 'en-US')).toEqual(labels));
});

describe('recent URLs', () => {
  it('puts the newest first, drops duplicates and empty text, keeps eight', () => {
    let list: string[] = [];
    for (let i = 1; i <= 9; i += 1) list = addRecentUrl(list, `http://h${i}/`);
    expect(list).toHaveLength(8);
    expect(list[0]).toBe('http://h9/');
    list = addRecentUrl(list, '  http://h5/ ');
    expect(list.slice(0, 2)).toEqual(['http://h5/', 'http://h9/']);
    expect(list.filter((u) => u === 'http://h5/')).toHaveLength(1);
    expect(addRecentUrl(list, '   ')).toEqual(list);
  });

  it('reads only strings, at most eight, and treats damage as empty', () => {
    expect(parseRecentUrls(JSON.stringify(['a', 3, null, 'b']))).toEqual(['a', 'b']);
    expect(parseRecentUrls(JSON.stringify(Array.from({ length: 12 }, (_, i) => `u${i}`)))).toHaveLength(8);
    expect(parseRecentUrls('{oops')).toEqual([]);
    expect(parseRecentUrls('{"a":1}')).toEqual([]);
  });
});

describe('zoom', () => {
  it('stops at the top of the reading range and labels against the reference', () => {
    expect(zoomStep(27, -1, READING_RANGE)).toBe(28);
    expect(zoomStep(28, -1, READING_RANGE)).toBe(28);
    expect(zoomLabel(28, 16)).toBe('175%');
    expect(zoomStep(12, 3, READING_RANGE)).toBe(12);
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { BlockDocument } from '../../src/renderers/markdown/blocks';
import { extractSourceHeadings } from '../../src/renderers/markdown/markdownTools';
import { mayHaveHeadings, scanSourceHeadings } from '../../src/renderers/markdown/sourceOutline';
import { anchorIndexForLine, drawerPercent, parseAnchorLine, SyncMarker } from '../../src/renderers/markdown/splitSync';
import { isOwnOrigin } from '../../src/renderers/web/LivePreviewPane';

describe('divider clamp', () => {
  // [pane left, pane width, pointer x, drawer percent]
  it.each([
    [0, 600, 100, 50], // 600 px pane: the 320 px reserve cannot be met, the drawer stays at 300 px
    [0, 600, 450, 50],
    [0, 600, 0, 50],
    [0, 600, 700, 50],
    [100, 1000, 1100, 30], // far right: 300 px
    [100, 1000, 2000, 30], // beyond the pane
    [100, 1000, 100, 68], // far left: 1000 - 320 = 680 px
    [100, 1000, -500, 68],
    [100, 1000, 600, 50], // in between: the distance to the right edge
    [0, 1000, 577, 42], // 423 px → 42.3 % → 42
    [0, 620, 310, 48], // exactly both bounds: 300 px
  ])('pane at %i, %i px wide, pointer at %i → %i %%', (left, width, x, percent) => {
    expect(drawerPercent(left, width, x)).toBe(percent);
  });

  it('leaves a pane without width alone', () => {
    expect(drawerPercent(0, 0, 10)).toBeNull();
  });
});

describe('sync marker', () => {
  afterEach(() => vi.useRealTimers());

  it('clears a side 180 ms after its latest mark, never the other side', () => {
    vi.useFakeTimers();
    const marker = new SyncMarker();
    marker.mark('source');
    vi.advanceTimersByTime(100);
    marker.mark('source');
    vi.advanceTimersByTime(100);
    expect(marker.origin).toBe('source');
    vi.advanceTimersByTime(80);
    expect(marker.origin).toBe('none');

    marker.mark('preview');
    vi.advanceTimersByTime(179);
    expect(marker.origin).toBe('preview');
    marker.mark('source');
    vi.advanceTimersByTime(179);
    expect(marker.origin).toBe('source');
    vi.advanceTimersByTime(1);
    expect(marker.origin).toBe('none');
  });
});

describe('anchor of a line', () => {
  const lines = [1, 3, 3, 8, 20];
  it.each([
    [0, 0],
    [1, 0],
    [2, 1], // between blocks: the next one
    [3, 1], // the first of two at the same line
    [8, 3],
    [9, 4],
    [20, 4],
    [500, 4], // past the last: the last
  ])('line %i → anchor %i', (line, index) => {
    expect(anchorIndexForLine(lines.length, (i) => lines[i], line)).toBe(index);
  });

  it('finds none among no anchors, and reads only usable line numbers', () => {
    expect(anchorIndexForLine(0, () => 1, 5)).toBe(-1);
    expect(['12', '0', '-3', 'x', '', null, 'Infinity', ' 7 '].map(parseAnchorLine)).toEqual([12, null, null, null, null, null, null, 7]);
  });
});

describe('building the place of a line', () => {
  it('parses the chunk of the line and the next, and nothing before or after them', { timeout: 30_000 }, () => {
    const source = Array.from({ length: 400 }, (_, i) => `Paragraph ${i + 1} with a few words.`).join('\n\n');
    const doc = new BlockDocument(source);
    doc.advance(0, 1);
    const line = 401;
    expect(doc.buildLine(line)).toBe(true);
    const parsed = doc.chunks.map((_, i) => i).filter((i) => doc.isParsed(i));
    const at = doc.chunkOfLine(line);
    expect(doc.chunks[at].line).toBeLessThanOrEqual(line);
    expect(doc.chunks[at + 1].line).toBeGreaterThan(line);
    expect(parsed).toEqual([...parsed.filter((i) => i < doc.frontier), at, at + 1]);
    expect(at).toBeGreaterThan(doc.frontier);
    expect(doc.buildLine(line)).toBe(false);
    expect(doc.complete).toBe(false);
    doc.advance(Number.POSITIVE_INFINITY);
    expect(doc.complete).toBe(true);
  });
});

describe('web tab origin', () => {
  it.each([
    ['http://127.0.0.1:4000/app', true],
    ['http://127.0.0.1:4000', true],
    ['http://127.0.0.1:4001/', false],
    ['http://localhost:4000/', false],
    ['https://127.0.0.1:4000/', false],
    ['not a url', false],
    ['data:text/html,hi', false],
  ])('%s framed by http://127.0.0.1:4000 is its own origin: %s', (address, own) => {
    expect(isOwnOrigin(address, 'http://127.0.0.1:4000')).toBe(own);
  });
});

describe('source outline', () => {
  const texts = {
    atx: '# One\n\npara\n\n## Two ##\n\n###### Six\n\n#\n',
    setext: 'Title\nover two lines\n===\n\ntext\n\nSub\n---\n\n- item\n---\n',
    inline: '# **Bold** and `code` and [link](x.md)\n\n## A "quoted" -- dash...\n',
    nested: '> # quoted\n\n- # in a list\n\n```\n# in a fence\n```\n\n    # indented code\n\n# Real\n',
    frontMatter: '---\ntitle: x\n---\n\n# After front matter\n',
    long: Array.from({ length: 300 }, (_, i) => (i % 25 === 0 ? `## Part ${i}` : `Paragraph ${i}.`)).join('\n\n'),
  };
  it.each(Object.entries(texts))('%s: the line scan finds what the parser finds', (_name, text) => {
    const parsed = extractSourceHeadings(text);
    expect(scanSourceHeadings(text)).toEqual(parsed);
    expect(mayHaveHeadings(text)).toBe(true);
  });

  it('offers no outline for text without heading lines', () => {
    expect(mayHaveHeadings('Just a paragraph.\n\n- a list\n\n> a quote #1\n')).toBe(false);
  });
});

import { describe, expect, it } from 'vitest';
import { detectFormat } from '../../../src/model/format';
import {
  cycleIndex,
  digitIndex,
  draftTitle,
  normalizeUrl,
  reorder,
  tabTitle,
  unsupportedMessage,
  webTitle,
  windowTitle,
} from '../../../src/model/rules';

describe('format detection and refused extensions', () => {
  it.each([
    ['notes.md', 'md'],
    ['C:\\docs\\report.DOCX', 'docx'],
    ['/home/a/notes', 'txt'],
    ['/srv/app/Makefile', 'txt'],
    ['page.HTM', 'html'],
    ['photo.avif', 'image'],
    ['main.rs', 'txt'],
    ['book.epub', 'unknown'],
  ])('%s is %s', (path, format) => expect(detectFormat(path)).toBe(format));

  it('refuses office, archive and media files with the exact text, and nothing else', () => {
    expect(unsupportedMessage('/tmp/Budget.XLSX')).toBe(
      "Paperlark can't open XLSX files yet. Supported: Markdown, TXT, HTML, DOCX, PDF, and images (PNG, JPG, WEBP, GIF, BMP, SVG, ICO, AVIF).",
    );
    for (const path of ['a.doc', 'b.tar', 'c.gz', 'd.tiff', 'e.mkv', 'f.7z']) expect(unsupportedMessage(path)).not.toBeNull();
    for (const path of ['a.docx', 'b.md', 'c.txt', 'notes', 'x.png']) expect(unsupportedMessage(path)).toBeNull();
  });
});

describe('titles', () => {
  const doc = (path: string, format = detectFormat(path), displayName = path) => ({ path, format, displayName });
  it.each([
    ['', 'Untitled'],
    ['   \n ', 'Untitled'],
    ['hello', 'hello'],
    ['  Meeting   notes for Tuesday', 'Meeting notes'],
    ['Supercalifragilisticexpialidocious words', 'Supercalifragilisticexpialid…'],
  ])('draft text %j is titled %j', (text, title) => expect(draftTitle(text)).toBe(title));

  it('names files without a known extension, web tabs by their title', () => {
    expect(tabTitle(doc('/d/Notes.MD'), '')).toBe('Notes');
    expect(tabTitle(doc('/d/archive.v2.final'), '')).toBe('archive.v2.final');
    expect(tabTitle(doc('/d/Makefile'), '')).toBe('Makefile');
    expect(tabTitle(doc('web:http://localhost:5173/', 'web', 'Live: localhost:5173'), '')).toBe('Live: localhost:5173');
    expect(tabTitle(doc('untitled:3', 'txt', 'Untitled 3'), 'Shopping list today')).toBe('Shopping list');
    expect(windowTitle(doc('/d/Notes.md'), '')).toBe('Notes.md');
    expect(windowTitle(doc('untitled:1', 'md', 'Untitled 1'), '')).toBe('Untitled');
    expect(windowTitle(null, '')).toBe('Paperlark');
  });
});

describe('URL normaliser and web titles', () => {
  it.each([
    ['localhost:5173', 'http://localhost:5173/', 'Live: localhost:5173'],
    ['  127.0.0.1:8080/docs ', 'http://127.0.0.1:8080/docs', 'Live: 127.0.0.1:8080/docs'],
    ['[::1]:3000', 'http://[::1]:3000/', 'Live: [::1]:3000'],
    ['example.com', 'https://example.com/', 'Web: example.com'],
    ['https://staging.example.org/app?x=1', 'https://staging.example.org/app?x=1', 'Web: staging.example.org/app'],
    ['HTTP://Example.com', 'http://example.com/', 'Web: example.com'],
    ['intranet/wiki', 'https://intranet/wiki', 'Web: intranet/wiki'],
  ])('%j opens %j titled %j', (input, url, title) => {
    expect(normalizeUrl(input)).toBe(url);
    expect(webTitle(url)).toBe(title);
  });

  it.each(['', '   ', 'example', 'two words.com', 'ftp://example.com', 'file:///etc/passwd', 'javascript:alert(1)', 'https://'])(
    'refuses %j',
    (input) => expect(normalizeUrl(input)).toBeNull(),
  );

  it('titles an unparsable address as a web preview', () => expect(webTitle('nonsense')).toBe('Web preview'));
});

describe('tab order', () => {
  const tabs = ['a', 'b', 'c', 'd'];
  it.each([
    ['a', 'c', 'before', ['b', 'a', 'c', 'd']],
    ['a', 'c', 'after', ['b', 'c', 'a', 'd']],
    ['d', 'a', 'before', ['d', 'a', 'b', 'c']],
    ['d', 'b', 'after', ['a', 'b', 'd', 'c']],
    ['c', 'd', 'after', ['a', 'b', 'd', 'c']],
    ['b', 'b', 'after', ['a', 'b', 'c', 'd']],
  ] as const)('moving %s %s %s', (from, to, where, expected) => {
    expect(reorder(tabs, (t) => t, from, to, where)).toEqual(expected);
  });

  it('cycles with Ctrl+Tab and picks tabs by digit', () => {
    expect(cycleIndex(3, 2, 1)).toBe(0);
    expect(cycleIndex(3, 0, -1)).toBe(2);
    expect(cycleIndex(3, -1, 1)).toBe(1);
    expect(digitIndex(3, 9)).toBe(2);
    expect(digitIndex(3, 5)).toBeNull();
    expect(digitIndex(3, 1)).toBe(0);
    expect(digitIndex(0, 9)).toBeNull();
  });
});

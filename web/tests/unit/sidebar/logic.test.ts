import { describe, expect, it } from 'vitest';
import {
  badgeLabel,
  badgeMetrics,
  breadcrumbs,
  commonFolder,
  copyTextFor,
  displayOrder,
  folderPath,
  matchesFilter,
  menuPlacement,
  parseWidth,
  relativePath,
} from '../../../src/views/sidebar/logic';

describe('badge', () => {
  it.each([
    ['md', '/p/.env', 'ENV'],
    ['txt', '/p/.NPMRC', 'NPM'],
    ['txt', '/p/.gitattributes', 'GIT'],
    ['unknown', '/p/Dockerfile', 'DOCK'],
    ['unknown', 'C:\\w\\Makefile', 'MAKE'],
    ['image', '/p/photo.jpeg', 'JPG'],
    ['md', '/p/notes.markdown', 'MD'],
    ['unknown', '/p/archive.tar.gz', 'GZ'],
    ['txt', '/p/styles.scss', 'SCSS'],
    ['txt', '/p/data.geojson', 'GEOJ'],
    ['unknown', '/p/LICENSE', '?'],
    ['txt', '/v1.2/README', 'TXT'],
    ['md', 'untitled:3', 'MD'],
    ['web', 'web:1', 'WEB'],
    ['pdf', null, 'PDF'],
  ] as const)('%s %s → %s', (format, path, label) => {
    expect(badgeLabel(format, path)).toBe(label);
  });

  it('sizes follow the formulas; four letters make a grid', () => {
    expect(badgeMetrics(18, 'DOCK')).toEqual({ width: 18, height: 23, radius: 2.88, grid: true, fontSize: 7.56, padding: 2 });
    expect(badgeMetrics(40, 'HTML')).toMatchObject({ fontSize: 8, padding: 5, radius: 6.4 });
    const md = badgeMetrics(18, 'MD');
    expect(md.grid).toBe(false);
    expect(md.fontSize).toBeCloseTo(Math.min(((23 - 3) / 2) * 0.86, 0.66 * 18));
    expect(badgeMetrics(18, 'PDF').fontSize).toBeCloseTo((20 / 3) * 0.86);
    expect(badgeMetrics(4, 'TXT')).toMatchObject({ fontSize: 5, radius: 2, height: 5 });
  });
});

it.each([
  [null, 256],
  ['', 256],
  ['abc', 256],
  ['Infinity', 256],
  ['1000', 420],
  ['100', 224],
  ['300.6', 300.6],
])('stored width %s opens %s px wide', (stored, width) => {
  expect(parseWidth(stored)).toBe(width);
});

it('puts pinned tabs first and keeps the order within each group', () => {
  const docs = ['a', 'b', 'c', 'd', 'e'].map((path) => ({ path }));
  expect(displayOrder(docs, new Set(['d', 'b'])).map((d) => d.path)).toEqual(['b', 'd', 'a', 'c', 'e']);
});

it('filters on trimmed, case-folded title or path', () => {
  expect(matchesFilter('  NOTES ', 'notes.md', '/x/notes.md')).toBe(true);
  expect(matchesFilter('proj', 'a.md', '/Proj/a.md')).toBe(true);
  expect(matchesFilter('zzz', 'a.md', '/p/a.md')).toBe(false);
});

it('keeps the tab menu 8 px inside the window', () => {
  expect(menuPlacement(100, 100, 1000, 800)).toEqual({ left: 100, top: 100 });
  expect(menuPlacement(990, 790, 1000, 800)).toEqual({ left: 756, top: 480 });
  expect(menuPlacement(2, 3, 200, 200)).toEqual({ left: 8, top: 8 });
});

describe('paths', () => {
  const win = ['C:\\Docs\\a\\x.md', 'c:\\docs\\b\\y.md'];
  const posix = ['/home/u/proj/src/main.ts', '/home/u/proj/docs/guide.md', '/home/u/proj/README.md'];
  it.each([
    [win, 'C:\\Docs', 'C:\\Docs\\a\\x.md', 'a\\x.md'],
    [win, 'C:\\Docs', 'c:\\docs\\b\\y.md', 'b\\y.md'],
    [posix, '/home/u/proj', '/home/u/proj/src/main.ts', 'src/main.ts'],
    [posix, '/home/u/proj', '/home/u/proj/README.md', 'README.md'],
    [['C:\\a\\x.md'], 'C:\\a', 'C:\\a\\x.md', 'x.md'],
    [['C:\\a\\x.md', 'D:\\a\\y.md'], '', 'C:\\a\\x.md', 'x.md'],
    [['/srv/a/x.md', '/srv/a/y.md'], '/srv/a', '/srv/a/y.md', 'y.md'],
  ])('common folder of %j is %s; %s is %s', (paths, folder, path, relative) => {
    expect(commonFolder(paths)).toBe(folder);
    expect(relativePath(path, paths)).toBe(relative);
  });

  it('copies each variant', () => {
    const path = 'C:\\Docs\\a\\x.md';
    const all = ['C:\\Docs\\a\\x.md', 'C:\\Docs\\b\\y.md'];
    expect(['path', 'relative', 'name', 'folder', 'breadcrumbs'].map((k) => copyTextFor(k as never, path, undefined, all))).toEqual([
      path,
      'a\\x.md',
      'x.md',
      'C:\\Docs\\a',
      'C: > Docs > a > x.md',
    ]);
    expect(copyTextFor('url', 'web:1', 'https://example.org/', [])).toBe('https://example.org/');
    expect(folderPath('/x.md')).toBe('');
    expect(folderPath('x.md')).toBe('');
    expect(breadcrumbs('/home//u/x.md')).toBe('home > u > x.md');
  });
});

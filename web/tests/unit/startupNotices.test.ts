import { describe, expect, it } from 'vitest';
import type { UnopenedPath } from '../../src/host';
import { databaseNoticeText, unopenedText } from '../../src/model/startupNotices';

const missing = (path: string): UnopenedPath => ({ path, reason: 'not_found', message: 'No such file or directory' });

describe('start-up notice texts', () => {
  it('names where a damaged library was kept, and why a library lives in memory', () => {
    const moved = databaseNoticeText({
      kind: 'moved_aside',
      path: '/home/u/.config/Paperlark/paperlark.db',
      moved_to: '/home/u/.config/Paperlark/paperlark.db.corrupt-2026-12-15-172800',
      error: 'file is not a database',
    });
    expect(moved).toMatch(/damaged/);
    expect(moved).toMatch(/new, empty one/);
    expect(moved).toContain('kept at /home/u/.config/Paperlark/paperlark.db.corrupt-2026-12-15-172800.');

    const memory = databaseNoticeText({ kind: 'in_memory', path: '/c/paperlark.db', moved_to: '', error: 'database is locked' });
    expect(memory).toBe(
      'Paperlark could not open your library at /c/paperlark.db (database is locked). ' +
        'Pins, recent files and the session are kept only until you quit this time.',
    );
  });

  it.each<[string, UnopenedPath[], string | null]>([
    ['nothing missing', [], null],
    ['one missing file', [missing('/d/gone.md')], '1 file was not opened \u2014 1 not found: gone.md.'],
    [
      'reasons grouped in order, the system text for other failures',
      [
        missing('/d/a.md'),
        { path: '/d/folder', reason: 'not_a_file', message: 'path is not a file' },
        missing('/d/b.md'),
        { path: '/d/secret.md', reason: 'other', message: 'Permission denied' },
      ],
      '4 files were not opened \u2014 2 not found: a.md, b.md; 1 not a file: folder; 1 could not be opened: secret.md (Permission denied).',
    ],
    [
      'long lists are counted, not all named',
      ['1', '2', '3', '4', '5'].map((n) => missing(`/d/${n}.md`)),
      '5 files were not opened \u2014 5 not found: 1.md, 2.md, 3.md and 2 more.',
    ],
    ['an empty argument', [missing('')], '1 file was not opened \u2014 1 not found: (an empty name).'],
  ])('%s', (_name, unopened, text) => {
    expect(unopenedText(unopened)).toBe(text);
  });
});

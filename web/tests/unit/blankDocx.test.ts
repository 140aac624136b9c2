import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { blankDocxBase64, blankDocxBytes, crc32, dosTime } from '../../src/model/blankDocx';

const PARTS = ['[Content_Types].xml', '_rels/.rels', 'word/_rels/document.xml.rels', 'word/document.xml', 'word/styles.xml', 'docProps/core.xml', 'docProps/app.xml'];

describe('blank Word package', () => {
  it('computes the standard CRC-32 and DOS times', () => {
    expect(crc32(new TextEncoder().encode('123456789'))).toBe(0xcbf43926);
    expect(crc32(new Uint8Array())).toBe(0);
    expect(dosTime(new Date(2024, 2, 5, 13, 7, 59))).toEqual({ time: 13 * 2048 + 7 * 32 + 29, date: 44 * 512 + 3 * 32 + 5 });
    expect(dosTime(new Date(1975, 0, 1, 0, 0, 0)).date).toBe(0 * 512 + 32 + 1);
  });

  it('is a stored ZIP of exactly its seven parts that zip readers and pandoc accept', () => {
    const bytes = blankDocxBytes(new Date(2024, 2, 5, 13, 7, 59));
    const dir = mkdtempSync(join(tmpdir(), 'pk-blank-'));
    const file = join(dir, 'blank.docx');
    writeFileSync(file, bytes);
    // Python's zipfile checks every CRC; the listing gives names, methods and sizes.
    const listing = execFileSync('python3', ['-c', `import zipfile,sys
z=zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in z.infolist(): print(i.filename, i.compress_type, i.file_size == i.compress_size, i.date_time)`, file], { encoding: 'utf8' });
    const rows = listing.trim().split('\n').map((line) => line.split(' '));
    expect(rows.map((r) => r[0])).toEqual(PARTS);
    for (const row of rows) {
      expect(row[1]).toBe('0');
      expect(row[2]).toBe('True');
    }
    expect(listing).toContain('(2024, 3, 5, 13, 7, 58)');
    // Header fields: signature, version 20, flags 0, method 0; the end record counts 7 entries.
    expect([...bytes.subarray(0, 10)]).toEqual([0x50, 0x4b, 0x03, 0x04, 20, 0, 0, 0, 0, 0]);
    const end = bytes.length - 22;
    expect([...bytes.subarray(end, end + 4)]).toEqual([0x50, 0x4b, 0x05, 0x06]);
    expect(bytes[end + 8]).toBe(7);
    expect(bytes[end + 10]).toBe(7);
    expect(execFileSync('pandoc', ['-t', 'plain', file], { encoding: 'utf8' }).trim()).toBe('');
    expect(execFileSync('pandoc', ['-t', 'native', '-s', file], { encoding: 'utf8' })).toContain('Pandoc');
    const base64 = blankDocxBase64();
    expect(atob(base64).slice(0, 4)).toBe('PK\u0003\u0004');
  });
});

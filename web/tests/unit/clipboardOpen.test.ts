import { describe, expect, it, vi } from 'vitest';
import type { ClipboardContent } from '../../src/host';
import { localPathFromText, openClipboardContent } from '../../src/model/clipboardOpen';

describe('the local-path test of clipboard text', () => {
  it.each([
    ['"C:\\Docs\\a.md"', 'C:\\Docs\\a.md'],
    ["  'C:/Docs/a.md'  ", 'C:/Docs/a.md'],
    ['`/home/ann/notes.txt`', '/home/ann/notes.txt'],
    ['file:///C:/Docs/a.md', 'C:\\Docs\\a.md'],
    ['file:///home/ann/My%20notes.md', '/home/ann/My notes.md'],
    ['file://server/share/report.pdf', '\\\\server\\share\\report.pdf'],
    ['\\\\server\\share\\a.docx', '\\\\server\\share\\a.docx'],
    ['/srv/app/Makefile', '/srv/app/Makefile'],
    ['hello world', null],
    ['notes.md', null],
    ['/home/a.md\n/home/b.md', null],
    ['"/home/a.md', null],
    ['/', null],
    ['C:', null],
    ['\\\\server\\share', null],
    ['/home/ann/archive.zip', null],
    ['file://%zz', null],
  ])('%j → %j', (text, path) => {
    expect(localPathFromText(text)).toBe(path);
  });
});

describe('opening the clipboard', () => {
  function target() {
    return {
      open: vi.fn(async () => true),
      openLiveUrl: vi.fn(),
      rememberUrl: vi.fn(),
      grant: vi.fn(async (path: string) => (path.includes('gone') ? Promise.reject(new Error(`File not found: ${path}`)) : path)),
      draft: vi.fn(),
      error: vi.fn(),
      info: vi.fn(),
    };
  }

  it.each<[ClipboardContent, string, unknown[]]>([
    [{ kind: 'files', paths: ['/a.md', '/b.pdf'] }, 'open', [['/a.md'], ['/b.pdf']]],
    [{ kind: 'image', path: '/tmp/clip.png' }, 'open', [['/tmp/clip.png']]],
    [{ kind: 'text', text: 'example.com/docs' }, 'openLiveUrl', [['https://example.com/docs']]],
    [{ kind: 'text', text: '"/home/ann/a.md"' }, 'open', [['/home/ann/a.md']]],
    [{ kind: 'text', text: '/home/gone.md' }, 'error', [['File not found: /home/gone.md']]],
    [{ kind: 'text', text: 'hello world' }, 'draft', [['hello world', 'Pasted from clipboard']]],
    [{ kind: 'empty' }, 'info', [['Nothing on the clipboard to open']]],
  ])('%j goes to %s', async (content, method, calls) => {
    const to = target();
    await openClipboardContent(content, to);
    expect((to as unknown as Record<string, { mock: { calls: unknown[] } }>)[method]!.mock.calls).toEqual(calls);
    if (method === 'openLiveUrl') expect(to.rememberUrl).toHaveBeenCalledWith('https://example.com/docs');
    if (method !== 'open') expect(to.open).not.toHaveBeenCalled();
  });
});

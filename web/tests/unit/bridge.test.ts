import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as commands from '../../src/host';
import { normalizeLastView } from '../../src/model/document';
import { listenHost } from '../../src/host';
import { detectFormat } from '../../src/model/format';
import { isHost, isQaMode, qaDocKey } from '../../src/host/mode';
import { errorText, withScheme } from '../../src/model/text';
import { installWindowOpenOverride } from '../../src/host/windowOps';
import type { HostBridge } from '../../src/host/bridgeTypes';

function setQuery(query: string) {
  window.history.replaceState({}, '', `/${query}`);
}

interface FakeHost {
  calls: Array<[string, unknown]>;
  results: Record<string, unknown>;
  failures: Record<string, unknown>;
}

function installHost(): FakeHost {
  const fake: FakeHost = { calls: [], results: {}, failures: {} };
  const bridge: HostBridge = {
    invoke: async (name, args) => {
      fake.calls.push([name, args]);
      if (name in fake.failures) throw fake.failures[name];
      return fake.results[name] ?? null;
    },
    listen: async () => () => {},
    streamUrl: (token) => `paperlark-stream://localhost/${token}`,
    window: {} as HostBridge['window'],
  };
  window.__PAPERLARK__ = bridge;
  return fake;
}

afterEach(() => {
  delete window.__PAPERLARK__;
  setQuery('');
  vi.restoreAllMocks();
});

describe('text helpers', () => {
  it.each([
    ['example.com', 'https://example.com'],
    ['www.example.com/a:b', 'https://www.example.com/a:b'],
    // "name:" reads as a scheme, so a bare host with a port is passed on as it is.
    ['localhost:5173', 'localhost:5173'],
    ['http://a.b', 'http://a.b'],
    ['HTTPS://A.B', 'HTTPS://A.B'],
    ['mailto:me@x.y', 'mailto:me@x.y'],
    ['svn+ssh://h/r', 'svn+ssh://h/r'],
    ['1http://x', 'https://1http://x'],
    ['', 'https://'],
  ])('withScheme(%j) is %j', (input, expected) => {
    expect(withScheme(input)).toBe(expected);
  });

  const circular: Record<string, unknown> = {};
  circular.self = circular;
  it.each([
    [new Error('disk full'), 'disk full'],
    ['plain text', 'plain text'],
    [{ code: 'not_found', message: 'File not found' }, 'File not found'],
    [{ error: 'denied', code: 'E' }, 'denied'],
    [{ code: 'too_large' }, 'too_large'],
    [{ message: 42 }, '{"message":42}'],
    [circular, '[object Object]'],
    [null, 'null'],
    [undefined, 'undefined'],
    [7, '7'],
  ])('errorText(%o) is %j', (value, expected) => {
    expect(errorText(value)).toBe(expected);
  });

  it.each([
    ['preview', 'preview'],
    ['source', 'source'],
    ['interactive', 'interactive'],
    ['split', 'source'],
    ['edit', 'preview'],
    ['bogus', undefined],
    [null, undefined],
  ])('last view %j becomes %j', (stored, expected) => {
    expect(normalizeLastView(stored)).toBe(expected);
  });

  it.each([
    ['C:\\a\\Notes.MD', 'md'],
    ['/x/y.tar.gz', 'unknown'],
    ['/x/Makefile', 'txt'],
    ['/x/photo.JPEG', 'image'],
    ['/x/page.htm', 'html'],
    ['/x/a.config', 'txt'],
    ['C:\\v1.2\\Dockerfile', 'txt'],
    ['/srv/site.v2/README', 'txt'],
  ])('format of %s is %s', (path, format) => {
    expect(detectFormat(path)).toBe(format);
  });
});

describe('run mode', () => {
  it('decides on every call, the host winning over the qa parameter', () => {
    setQuery('?qa&doc=html');
    expect([isHost(), isQaMode(), qaDocKey()]).toEqual([false, true, 'html']);
    installHost();
    expect([isHost(), isQaMode()]).toEqual([true, false]);
    setQuery('?doc=pdf');
    expect(qaDocKey()).toBeNull();
  });
});

describe('QA mode wrappers', () => {
  beforeEach(() => setQuery('?qa='));

  it.each<[string, () => Promise<unknown>, unknown]>([
    ['openFileDialog', () => commands.openFileDialog(), 'D:\\Paperlark QA\\source-notes.md'],
    ['initialOpenPath', () => commands.initialOpenPath(), null],
    ['fileFingerprint', () => commands.fileFingerprint('x'), null],
    ['readRelativeAsset', () => commands.readRelativeAsset('a', 'b', null), null],
    ['listSiblingImages', () => commands.listSiblingImages('x'), []],
    ['writeDocument', () => commands.writeDocument('x', 'text', 'windows-1252'), 'windows-1252'],
    ['writeDocument default', () => commands.writeDocument('x', 'text'), 'UTF-8'],
    ['readClipboardContent', () => commands.readClipboardContent(), { kind: 'empty' }],
    ['listSystemFonts', () => commands.listSystemFonts(), ['Inter', 'Source Serif 4', 'JetBrains Mono', 'Geist', 'Newsreader']],
    ['loadSession', () => commands.loadSession(), []],
    ['saveFileDialog named', () => commands.saveFileDialog('a.md', 'md'), 'D:\\Paperlark QA\\a.md'],
    ['saveFileDialog unnamed', () => commands.saveFileDialog(null, 'html'), 'D:\\Paperlark QA\\untitled.html'],
    ['saveFileDialog bare', () => commands.saveFileDialog(), 'D:\\Paperlark QA\\untitled.txt'],
    ['grantKnownFileToken', () => commands.grantKnownFileToken('known:ab'), 'known:ab'],
    ['grantExistingFilePath', () => commands.grantExistingFilePath('/p'), '/p'],
    ['togglePin', () => commands.togglePin({ path: 'p', displayName: 'p', format: 'md' }), true],
    ['isPinnedPath', () => commands.isPinnedPath('p'), false],
    [
      'listRecent',
      () => commands.listRecent(),
      [
        { token: 'D:\\Paperlark QA\\source-notes.md', displayName: 'source-notes.md', format: 'md' },
        { token: 'D:\\Paperlark QA\\local-preview.html', displayName: 'local-preview.html', format: 'html' },
        { token: 'D:\\Paperlark QA\\scratch.txt', displayName: 'scratch.txt', format: 'txt' },
      ],
    ],
    ['watchFiles', () => commands.watchFiles(['a']), undefined],
    ['writeDocumentBase64', () => commands.writeDocumentBase64('x', new Uint8Array([1])), undefined],
  ])('%s', async (_name, call, expected) => {
    expect(await call()).toEqual(expected);
  });

  it('selects samples with doc and reads them as records', async () => {
    setQuery('?qa&doc=html');
    expect(await commands.initialOpenPath()).toBe('D:\\Paperlark QA\\local-preview.html');
    expect(await commands.openFileDialog()).toBe('D:\\Paperlark QA\\local-preview.html');
    const html = await commands.readDocument('D:\\Paperlark QA\\local-preview.html');
    expect(html).toMatchObject({ displayName: 'local-preview.html', format: 'html', lastView: 'interactive', encoding: 'UTF-8' });
    expect(html.fingerprint).toEqual({ mtimeMs: 1, size: html.content.length });
    const image = await commands.readDocument('D:\\Paperlark QA\\sample.svg');
    expect(image.format).toBe('image');
    expect(image.lastView).toBeUndefined();
    expect(image.content.startsWith('data:image/svg+xml,')).toBe(true);
    const md = await commands.readDocument('D:\\Paperlark QA\\source-notes.md');
    expect(md.content).toMatch(/^# /);
    expect(md.content).toContain('```ts');
    expect((await commands.readDocument('D:\\Paperlark QA\\scratch.txt')).content.split('\n')).toHaveLength(4);
    expect(await commands.readDocument('D:\\other.md')).toMatchObject({ content: '', format: 'md', displayName: 'other.md' });
  });
});

describe('browser mode wrappers', () => {
  it('degrade to neutral values and refuse to save', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await commands.openFileDialog()).toBeNull();
    expect(warn).toHaveBeenCalled();
    expect(await commands.listSystemFonts()).toEqual([]);
    expect(await commands.togglePin({ path: 'p', displayName: 'p', format: 'md' })).toBe(false);
    expect(await commands.grantKnownFileToken('known:ab')).toBeNull();
    expect(await commands.readDocument('/a/b.pdf')).toMatchObject({ path: '/a/b.pdf', displayName: 'b.pdf', format: 'pdf', content: '' });
    await expect(commands.writeDocument('x', 'y')).rejects.toThrow('Saving requires the desktop app.');
    await expect(commands.writeDocumentBase64('x', new Uint8Array())).rejects.toThrow('Saving requires the desktop app.');
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await commands.openExternal('example.com/a');
    expect(open).toHaveBeenCalledWith('https://example.com/a', '_blank', 'noopener,noreferrer');
    const off = await listenHost('open-file', () => {});
    expect(off).toBeTypeOf('function');
  });
});

describe('host mode wrappers', () => {
  it('build the document record from the host result', async () => {
    const host = installHost();
    setQuery('?qa&doc=md');
    host.results.read_document = {
      path: '/docs/report.pdf', content: '', stream_token: 'stream-0123', last_view: 'split',
      view_meta: '{"page":3}', mtime_ms: 5, size: 9,
    };
    const record = await commands.readDocument('/docs/report.pdf');
    expect(host.calls).toEqual([['read_document', { path: '/docs/report.pdf' }]]);
    expect(record).toMatchObject({
      path: '/docs/report.pdf', displayName: 'report.pdf', format: 'pdf', lastView: 'source',
      viewMeta: { page: 3 }, lossy: false, encoding: 'UTF-8', fingerprint: { mtimeMs: 5, size: 9 },
    });
    expect(record.assetUrl).toMatch(/^paperlark-stream:\/\/localhost\/stream-0123\?t=\d+$/);

    host.results.read_document = { path: 'C:\\d\\a.md', content: '# A', view_meta: '{broken', last_view: 'edit' };
    const md = await commands.readDocument('C:\\d\\a.md');
    expect(md).toMatchObject({ displayName: 'a.md', lastView: 'preview', content: '# A', fingerprint: { mtimeMs: 0, size: 0 } });
    expect(md.viewMeta).toBeUndefined();
    expect(md.assetUrl).toBeUndefined();

    host.results.read_document = { path: '/x/photo.png', content: '' };
    await expect(commands.readDocument('/x/photo.png')).rejects.toThrow('binary stream token missing');

    host.failures.read_document = { code: 'not_found', message: 'File not found' };
    await expect(commands.readDocument('/x/gone.md')).rejects.toEqual({ code: 'not_found', message: 'File not found' });
  });

  it('pass arguments by their exact keys and map results', async () => {
    const host = installHost();
    host.results.list_recent = [{ path: 'known:aa', display_name: 'a.md', format: 'md' }];
    host.results.file_fingerprint = { mtime_ms: 10, size: 20 };
    expect(await commands.listRecent()).toEqual([{ token: 'known:aa', displayName: 'a.md', format: 'md' }]);
    expect(await commands.fileFingerprint('/a')).toEqual({ mtimeMs: 10, size: 20 });
    await commands.recordRecent({ path: 'C:\\d\\Notes.markdown' });
    await commands.saveViewState('/a.md', 'source', { scroll: 1 });
    await commands.saveViewState('/a.md', null, null);
    await commands.openExternal('example.com');
    await commands.readRelativeScript('/d/a.html', 'x.js', null);
    await commands.writeDocumentBase64('/d/img.png', new Uint8Array([104, 105]));
    expect(host.calls.slice(2)).toEqual([
      ['record_recent', { path: 'C:\\d\\Notes.markdown', displayName: 'Notes.markdown', format: 'md' }],
      ['save_view_state', { path: '/a.md', lastView: 'source', viewMeta: '{"scroll":1}' }],
      ['save_view_state', { path: '/a.md', lastView: null, viewMeta: null }],
      ['open_external', { url: 'https://example.com' }],
      ['read_relative_script', { docPath: '/d/a.html', rel: 'x.js', rootPath: null }],
      ['write_document_base64', { path: '/d/img.png', contentBase64: 'aGk=' }],
    ]);
    expect(host.calls[0]).toEqual(['list_recent', { limit: 20 }]);
  });

  it('swallow failures only where the wrapper promises a neutral value', async () => {
    const host = installHost();
    for (const name of ['file_fingerprint', 'list_sibling_images', 'read_clipboard_content', 'revoke_path', 'watch_files', 'reveal_in_file_explorer', 'grant_relative_file']) {
      host.failures[name] = 'Access denied';
    }
    expect(await commands.fileFingerprint('/a')).toBeNull();
    expect(await commands.listSiblingImages('/a')).toEqual([]);
    expect(await commands.readClipboardContent()).toEqual({ kind: 'empty' });
    expect(await commands.grantRelativeFile('/a', 'b', '/')).toBeNull();
    await expect(commands.revokePath('/a')).resolves.toBeUndefined();
    await expect(commands.watchFiles(['/a'])).rejects.toBe('Access denied');
    await expect(commands.revealInFileExplorer('/a')).rejects.toBe('Access denied');
  });

  it('encodes large byte arrays in slices', () => {
    const bytes = new Uint8Array(100_000).map((_, i) => i % 256);
    expect(commands.bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });
});

describe('window-open override', () => {
  it('sends new-window links to the browser in the host and leaves blank windows alone', async () => {
    const original = vi.fn(() => null);
    window.open = original as unknown as typeof window.open;
    installWindowOpenOverride();
    window.open('example.com/page');
    expect(original).toHaveBeenCalledWith('example.com/page', undefined, undefined);

    const host = installHost();
    expect(window.open('example.com/page')).toBeNull();
    window.open('about:blank');
    window.open('');
    await new Promise((done) => setTimeout(done, 0));
    expect(host.calls).toEqual([['open_external', { url: 'https://example.com/page' }]]);
    expect(original).toHaveBeenCalledTimes(3);
  });
});

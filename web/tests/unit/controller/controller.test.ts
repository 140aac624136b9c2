import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { StartupNotices } from '../../../src/host';
import type { PaperSize, PrintOutcome } from '../../../src/host/port';
import type { DocumentRecord, Fingerprint } from '../../../src/model/document';
import { detectFormat } from '../../../src/model/format';
import { DocumentController, FILE_DRAFT_PREFIX, REOPEN_FAILED } from '../../../src/model/controller/DocumentController';
import { askEarlyPath, takeEarlyPath } from '../../../src/host/earlyPath';

interface FakeFile {
  content: string;
  mtimeMs: number;
  encoding?: string;
  lastView?: DocumentRecord['lastView'];
}

function setup(
  files: Record<string, FakeFile>,
  opts: { host?: boolean; initial?: string[]; session?: Array<[string, boolean]>; notices?: StartupNotices } = {},
) {
  const initial = [...(opts.initial ?? [])];
  const saveAnswer: { path: string | null } = { path: null };
  const calls = { revoked: [] as string[], watched: [] as string[][], sessions: [] as unknown[], views: [] as unknown[], recent: [] as string[] };
  // The rests of texts read by their first part, as the host keeps them; `rest.gate` holds their pieces back.
  const rest = { kept: new Map<string, string>(), gate: Promise.resolve() };
  const client = {
    isHost: () => opts.host ?? true,
    readDocument: vi.fn(async (path: string, options?: { firstLines?: boolean }): Promise<DocumentRecord> => {
      const file = files[path];
      if (!file) throw { code: 'not_found', message: `File not found: ${path}` };
      const record: DocumentRecord = {
        path,
        displayName: path.split('/').pop()!,
        format: detectFormat(path),
        content: file.content,
        lastView: file.lastView,
        lossy: false,
        encoding: file.encoding ?? 'UTF-8',
        fingerprint: { mtimeMs: file.mtimeMs, size: file.content.length },
      };
      // As the desktop host does for text tabs: the first lines of about 64 KiB.
      if (!options?.firstLines || record.format !== 'txt' || file.content.length <= 65536) return record;
      const cut = file.content.lastIndexOf('\n', 65535) + 1;
      const restToken = `text-${rest.kept.size}`;
      rest.kept.set(restToken, file.content.slice(cut));
      return { ...record, content: file.content.slice(0, cut), restToken };
    }),
    readDocumentRest: vi.fn(async (token: string, offset: number) => {
      await rest.gate;
      const text = rest.kept.get(token);
      if (text === undefined) throw 'the rest of this document is no longer available';
      const next = Math.min(text.length, offset + 50000);
      if (next === text.length) rest.kept.delete(token);
      return { text: text.slice(offset, next), next: next < text.length ? next : null };
    }),
    fileFingerprint: vi.fn(async (path: string): Promise<Fingerprint | null> =>
      files[path] ? { mtimeMs: files[path]!.mtimeMs, size: files[path]!.content.length } : null,
    ),
    initialOpenPath: vi.fn(async () => initial.shift() ?? null),
    takeStartupNotices: vi.fn(async (): Promise<StartupNotices> => opts.notices ?? { database: null, unopened: [] }),
    watchFiles: vi.fn(async (paths: string[]) => void calls.watched.push(paths)),
    revokePath: vi.fn(async (path: string) => void calls.revoked.push(path)),
    saveSession: vi.fn(async (tabs: Array<[string, boolean]>) => void calls.sessions.push(tabs)),
    loadSession: vi.fn(async () => opts.session ?? []),
    clearSession: vi.fn(async () => {}),
    // Deleted files may still be granted ("known:gone"), then fail to read.
    grantKnownFileToken: vi.fn(async (token: string) => (token.startsWith('known:') && (files[token.slice(6)] || token.includes('gone')) ? token.slice(6) : null)),
    listRecent: vi.fn(async () => []),
    isPinnedPath: vi.fn(async () => false),
    togglePin: vi.fn(async () => true),
    recordRecent: vi.fn(async (doc: { path: string }) => void calls.recent.push(doc.path)),
    saveViewState: vi.fn(async (...args: unknown[]) => void calls.views.push(args)),
    openFileDialog: vi.fn(async () => null),
    destroyWindow: vi.fn(async () => {}),
    printCurrentWebview: vi.fn(async (_paper?: PaperSize): Promise<PrintOutcome> => ({ outcome: 'printed', message: '' })),
    editImageExternal: vi.fn(async (path: string) => {
      if (path.startsWith('/ro/')) throw 'No image editor was found';
    }),
    // The save dialog answers with `saveAnswer`; folders under /ro/ refuse writes, and a file
    // whose text no longer fits windows-1252 is written as UTF-8, as the host does.
    saveFileDialog: vi.fn(async (_name?: string | null, _format?: string | null): Promise<string | null> => saveAnswer.path),
    writeDocument: vi.fn(async (path: string, content: string, encoding?: string | null): Promise<string> => {
      if (path.startsWith('/ro/')) throw { code: 'permission_denied', message: `Permission denied: ${path}` };
      const written = encoding === 'windows-1252' && [...content].some((ch) => ch.charCodeAt(0) > 0xff) ? 'UTF-8' : (encoding ?? 'UTF-8');
      files[path] = { content, mtimeMs: (files[path]?.mtimeMs ?? 0) + 1, encoding: written };
      return written;
    }),
    writeDocumentBase64: vi.fn(async (_path: string, _bytes: Uint8Array): Promise<void> => {}),
    grantExistingFilePath: vi.fn(async (path: string) => path),
  };
  const notify = vi.fn();
  const controller = new DocumentController({
    client,
    notify,
    storage: () => localStorage,
    restoreSession: () => true,
    logEvent: () => {},
    logPerf: () => {},
    origin: () => 'http://127.0.0.1:4000',
  });
  const paths = () => controller.getState().docs.map((d) => d.path);
  return { controller, client, calls, notify, paths, files, saveAnswer, rest };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('opening', () => {
  it('replaces an open path in place, keeping position, tab key and view, and records it again', async () => {
    const { controller, paths, calls, files } = setup({
      '/d/a.md': { content: '# A', mtimeMs: 1, lastView: 'source' },
      '/d/b.txt': { content: 'b', mtimeMs: 1, lastView: 'source' },
      '/d/c.html': { content: '<p>', mtimeMs: 1, lastView: 'preview' },
    });
    await controller.open('/d/a.md');
    await controller.open('/d/b.txt', { background: true });
    await controller.open('/d/c.html');
    const state = controller.getState();
    // Markdown always opens in preview and HTML in interactive; others take the stored view.
    expect(state.views).toEqual({ '/d/a.md': 'preview', '/d/b.txt': 'source', '/d/c.html': 'interactive' });
    expect(state.activePath).toBe('/d/c.html');
    const key = state.docs[0]!.tabKey;
    controller.setView('source');
    controller.activate('/d/a.md');
    controller.setView('source');
    files['/d/a.md']!.content = '# A2';
    await controller.open('/d/a.md');
    expect(paths()).toEqual(['/d/a.md', '/d/b.txt', '/d/c.html']);
    expect(controller.getState().docs[0]).toMatchObject({ tabKey: key, content: '# A2' });
    expect(controller.getState().views['/d/a.md']).toBe('source');
    expect(calls.recent.filter((p) => p === '/d/a.md')).toHaveLength(2);
  });

  it('refuses unsupported extensions before reading and reports read failures, leaving the tabs alone', async () => {
    const { controller, client, paths } = setup({});
    expect(await controller.open('/d/sheet.xlsx')).toBe(false);
    expect(client.readDocument).not.toHaveBeenCalled();
    expect(controller.getState().error).toMatch(/^Paperlark can't open XLSX files yet\./);
    expect(await controller.open('/d/gone.md')).toBe(false);
    expect(controller.getState().error).toBe('File not found: /d/gone.md');
    expect(paths()).toEqual([]);
  });

  it('brings back a text file draft only while its base still matches the file', async () => {
    const { controller } = setup({ '/d/n.txt': { content: 'old', mtimeMs: 1 }, '/d/m.txt': { content: 'changed', mtimeMs: 1 } });
    localStorage.setItem('pk.filedraft./d/n.txt', JSON.stringify({ base: 'old', text: 'old plus edits' }));
    localStorage.setItem('pk.filedraft./d/m.txt', JSON.stringify({ base: 'before', text: 'stale' }));
    await controller.open('/d/n.txt');
    await controller.open('/d/m.txt');
    const [n, m] = controller.getState().docs;
    expect(controller.currentText(n!)).toBe('old plus edits');
    expect(controller.isDirty(n!)).toBe(true);
    expect(controller.isDirty(m!)).toBe(false);
    expect(localStorage.getItem('pk.filedraft./d/m.txt')).toBeNull();
  });

  it('opens web tabs once per URL and refuses bad or own-origin addresses', () => {
    const { controller, paths } = setup({});
    expect(controller.openLiveUrl('localhost:5173')).toBe(true);
    expect(controller.openLiveUrl('http://localhost:5173/', { background: true })).toBe(true);
    expect(paths()).toEqual(['web:http://localhost:5173/']);
    expect(controller.getState().docs[0]!.displayName).toBe('Live: localhost:5173');
    controller.openLiveUrl('example');
    expect(controller.getState().error).toBe('Open URL accepts http(s) URLs, localhost previews, and bare domains.');
    controller.openLiveUrl('http://127.0.0.1:4000/x');
    expect(controller.getState().error).toMatch(/^Paperlark cannot frame its own app origin\./);
  });
});

describe('pins', () => {
  it('pins open local files only, keeps the host\'s answer and refreshes the recent list', async () => {
    const { controller, client } = setup({ '/d/a.md': { content: '# A', mtimeMs: 1 } });
    await controller.open('/d/a.md');
    const draft = controller.newDocument();
    controller.openLiveUrl('https://example.org/');
    const web = controller.getState().docs.find((d) => d.format === 'web')!.path;
    await controller.togglePin(draft);
    await controller.togglePin(web);
    expect(client.togglePin).not.toHaveBeenCalled();

    client.listRecent.mockClear();
    await controller.togglePin('/d/a.md');
    expect(client.togglePin).toHaveBeenCalledWith({ path: '/d/a.md', displayName: 'a.md', format: 'md' });
    expect([...controller.getState().pinnedPaths]).toEqual(['/d/a.md']);
    expect(client.listRecent).toHaveBeenCalledTimes(1);

    // The host's state wins: a toggle answered with false unpins.
    client.togglePin.mockResolvedValueOnce(false);
    await controller.togglePin('/d/a.md');
    expect(controller.getState().pinnedPaths.size).toBe(0);
  });
});

describe('closing and reopening', () => {
  it('leaves no active tab after closing the active one', async () => {
    const { controller, paths } = setup({ '/d/a.md': { content: 'a', mtimeMs: 1 }, '/d/b.md': { content: 'b', mtimeMs: 1 } });
    await controller.open('/d/a.md');
    await controller.open('/d/b.md');
    controller.requestClose('/d/b.md');
    expect(paths()).toEqual(['/d/a.md']);
    expect(controller.getState().activePath).toBeNull();
  });

  it('closes a dirty text tab without asking but keeps its text for reopening, drafts included', async () => {
    const { controller, paths } = setup({ '/d/n.txt': { content: 'base', mtimeMs: 1 } });
    await controller.open('/d/n.txt');
    controller.onTxtChange('/d/n.txt', 'base', 'base and more');
    expect(localStorage.getItem('pk.filedraft./d/n.txt')).toBe(JSON.stringify({ base: 'base', text: 'base and more' }));
    controller.requestClose('/d/n.txt');
    expect(paths()).toEqual([]);
    expect(localStorage.getItem('pk.filedraft./d/n.txt')).toBeNull();
    await controller.reopenLastClosed();
    const doc = controller.getState().docs[0]!;
    expect(controller.currentText(doc)).toBe('base and more');
    expect(controller.getState().activePath).toBe('/d/n.txt');

    const draft = controller.newDocument();
    controller.onTxtChange(draft, '', 'draft words');
    controller.requestClose(draft);
    const empty = controller.newDocument();
    controller.requestClose(empty);
    expect(controller.closedEntries().map((e) => e.path)).toEqual([draft]);
    await controller.reopenLastClosed();
    expect(controller.currentText(controller.find(draft)!)).toBe('draft words');
    expect(localStorage.getItem(`pk.draft.${draft}`)).toBe('draft words');
  });

  it('asks before closing other dirty tabs', async () => {
    const { controller, paths } = setup({ '/d/a.md': { content: 'a', mtimeMs: 1 } });
    await controller.open('/d/a.md');
    controller.onTxtChange('/d/a.md', 'a', 'ab');
    controller.requestClose('/d/a.md');
    expect(controller.getState().saveAskPath).toBe('/d/a.md');
    expect(paths()).toEqual(['/d/a.md']);
    expect(controller.needsQuitConfirmation()).toBe(true);
  });

  it('revokes the grant of the eleventh-oldest closed file, which then cannot be reopened', async () => {
    const files: Record<string, FakeFile> = {};
    for (let i = 1; i <= 11; i += 1) files[`/d/f${i}.md`] = { content: `${i}`, mtimeMs: 1 };
    const { controller, calls, notify, files: live } = setup(files);
    for (let i = 1; i <= 11; i += 1) await controller.open(`/d/f${i}.md`);
    for (let i = 1; i <= 11; i += 1) controller.requestClose(`/d/f${i}.md`);
    expect(calls.revoked).toEqual(['/d/f1.md']);
    for (let i = 11; i >= 2; i -= 1) await controller.reopenLastClosed();
    expect(controller.getState().docs).toHaveLength(10);
    await controller.reopenLastClosed();
    expect(controller.getState().docs).toHaveLength(10);
    delete live['/d/f5.md'];
    controller.requestClose('/d/f5.md');
    await controller.reopenLastClosed();
    expect(notify).toHaveBeenCalledWith(REOPEN_FAILED, 'info');
    expect(controller.getState().error).toBeNull();
  });

  it('keeps dirty non-text tabs in closeAll and asks for the first', async () => {
    const { controller, paths } = setup({ '/d/a.md': { content: 'a', mtimeMs: 1 }, '/d/b.txt': { content: 'b', mtimeMs: 1 } });
    await controller.open('/d/b.txt');
    await controller.open('/d/a.md');
    controller.onTxtChange('/d/a.md', 'a', 'edited');
    controller.onTxtChange('/d/b.txt', 'b', 'edited');
    controller.closeAll();
    expect(paths()).toEqual(['/d/a.md']);
    expect(controller.getState()).toMatchObject({ activePath: '/d/a.md', saveAskPath: '/d/a.md' });
  });
});

describe('image folders', () => {
  it('steps through siblings in the same tab unless the image has unsaved changes', async () => {
    const { controller, paths, calls } = setup({ '/p/1.png': { content: '', mtimeMs: 1 }, '/p/2.png': { content: '', mtimeMs: 1 }, '/p/3.png': { content: '', mtimeMs: 1 } });
    await controller.open('/p/1.png');
    const key = controller.getState().docs[0]!.tabKey;
    await controller.openImageSibling('/p/1.png', '/p/2.png');
    expect(paths()).toEqual(['/p/2.png']);
    expect(controller.getState()).toMatchObject({ activePath: '/p/2.png' });
    expect(controller.getState().docs[0]!.tabKey).toBe(key);
    expect(calls.recent).toEqual(['/p/1.png']);
    controller.markImageDirty('/p/2.png');
    await controller.openImageSibling('/p/2.png', '/p/3.png');
    expect(paths()).toEqual(['/p/2.png', '/p/3.png']);
    await controller.openImageSibling('/p/3.png', '/p/2.png');
    expect(paths()).toEqual(['/p/2.png', '/p/3.png']);
    expect(controller.getState().activePath).toBe('/p/2.png');
  });
});

describe('saving images', () => {
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47]);

  it('writes the exporter\'s bytes for the file\'s type in place and clears the mark; an export failure is shown', async () => {
    const { controller, client, notify } = setup({ '/p/photo.jpg': { content: '', mtimeMs: 1 } });
    await controller.open('/p/photo.jpg');
    const doc = controller.find('/p/photo.jpg')!;
    controller.markImageDirty('/p/photo.jpg');
    expect(await controller.onSave(doc)).toBeNull();
    expect(client.writeDocumentBase64).not.toHaveBeenCalled();

    const saver = vi.fn(async (_type: string) => ({ buffer: png.buffer }));
    controller.registerImageSaver('/p/photo.jpg', saver);
    expect(await controller.onSave(doc)).toBe('/p/photo.jpg');
    expect(saver).toHaveBeenCalledWith('jpeg');
    expect(client.writeDocumentBase64).toHaveBeenCalledWith('/p/photo.jpg', png);
    expect(controller.isDirty(doc)).toBe(false);
    expect(notify).toHaveBeenCalledWith('Saved photo.jpg', 'success');
    // Saving again without a new edit leaves the file alone (an export would re-encode it).
    expect(await controller.onSave(doc)).toBe('/p/photo.jpg');
    expect(saver).toHaveBeenCalledTimes(1);
    expect(client.writeDocumentBase64).toHaveBeenCalledTimes(1);

    controller.markImageDirty('/p/photo.jpg');
    controller.registerImageSaver('/p/photo.jpg', async () => {
      throw new Error('image export is too large (256,000,000 pixels)');
    });
    expect(await controller.onSave(doc)).toBeNull();
    expect(controller.getState().error).toBe('image export is too large (256,000,000 pixels)');
    expect(controller.isDirty(doc)).toBe(true);
    expect(client.writeDocumentBase64).toHaveBeenCalledTimes(1);
  });

  it('saves a GIF as a copy: proposes a PNG name, refuses types it cannot write, and turns the tab into the copy', async () => {
    const { controller, client, calls, files, saveAnswer } = setup({ '/p/anim.gif': { content: '', mtimeMs: 1 } });
    await controller.open('/p/anim.gif');
    const doc = controller.find('/p/anim.gif')!;
    const saver = vi.fn(async (_type: string) => ({ buffer: png.buffer }));
    controller.registerImageSaver('/p/anim.gif', saver);
    controller.markImageDirty('/p/anim.gif');

    saveAnswer.path = '/p/anim-edited.bmp';
    expect(await controller.onSave(doc)).toBeNull();
    expect(client.saveFileDialog).toHaveBeenLastCalledWith('anim-edited.png', 'image');
    expect(controller.getState().error).toBe('Save image copies as .png, .jpg, .jpeg, or .webp.');
    expect(saver).not.toHaveBeenCalled();

    saveAnswer.path = '/p/anim-edited.webp';
    client.writeDocumentBase64.mockImplementationOnce(async (p: string) => {
      files[p] = { content: '', mtimeMs: 7 };
    });
    expect(await controller.onSaveAs(doc)).toBe('/p/anim-edited.webp');
    expect(saver).toHaveBeenLastCalledWith('webp');
    const copy = controller.find('/p/anim-edited.webp')!;
    expect(copy.tabKey).toBe(doc.tabKey);
    expect(controller.find('/p/anim.gif')).toBeUndefined();
    expect(controller.isDirty(copy)).toBe(false);
    expect(calls.revoked).toContain('/p/anim.gif');
    expect(controller.getState().activePath).toBe('/p/anim-edited.webp');
  });
});

describe('changes on disk', () => {
  it('ignores unchanged fingerprints, reloads clean tabs and raises a conflict for dirty ones', async () => {
    const { controller, client, files } = setup({ '/d/a.md': { content: 'one', mtimeMs: 1 } });
    await controller.open('/d/a.md');
    client.readDocument.mockClear();
    await controller.reload('/d/a.md');
    expect(client.readDocument).not.toHaveBeenCalled();

    files['/d/a.md'] = { content: 'two', mtimeMs: 2 };
    await controller.reload('/d/a.md');
    expect(controller.getState().docs[0]!.content).toBe('two');

    controller.onTxtChange('/d/a.md', 'two', 'mine');
    files['/d/a.md'] = { content: 'three', mtimeMs: 3 };
    await controller.reload('/d/a.md');
    expect(controller.getState().conflictPath).toBe('/d/a.md');
    expect(controller.getState().docs[0]!.content).toBe('two');
    await controller.applyReload('/d/a.md');
    const doc = controller.getState().docs[0]!;
    expect([doc.content, controller.currentText(doc), controller.getState().conflictPath]).toEqual(['three', 'three', null]);

    controller.markSelfSaved('/d/a.md');
    files['/d/a.md'] = { content: 'four', mtimeMs: 4 };
    await controller.reload('/d/a.md');
    expect(controller.getState().docs[0]!.content).toBe('three');
  });

  it('sends the watch list only when the set of file tabs changes', async () => {
    const { controller, calls } = setup({ '/d/b.md': { content: 'b', mtimeMs: 1 }, '/d/a.md': { content: 'a', mtimeMs: 1 } });
    await controller.open('/d/b.md');
    await controller.open('/d/a.md');
    controller.newDocument();
    controller.openLiveUrl('example.com');
    await controller.open('/d/a.md');
    controller.requestClose('/d/a.md');
    controller.requestClose('/d/b.md');
    expect(calls.watched).toEqual([['/d/b.md'], ['/d/a.md', '/d/b.md'], ['/d/b.md'], []]);
  });
});

describe('view state', () => {
  it('saves scroll offsets once per 400 ms and never for drafts', async () => {
    vi.useFakeTimers();
    const { controller, calls } = setup({ '/d/a.md': { content: 'a', mtimeMs: 1 } });
    await controller.open('/d/a.md');
    controller.onScroll('/d/a.md', 10);
    vi.advanceTimersByTime(300);
    controller.onScroll('/d/a.md', 90);
    vi.advanceTimersByTime(399);
    expect(calls.views).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(calls.views).toEqual([['/d/a.md', 'preview', { scroll: 90 }]]);
    controller.onScroll(controller.newDocument(), 5);
    vi.advanceTimersByTime(1000);
    expect(calls.views).toHaveLength(1);
  });
});

describe('start-up notices', () => {
  it('says once, until dismissed, that the library was set aside and which start-up files did not open', async () => {
    const { controller, client, notify, paths } = setup(
      { '/d/a.md': { content: '# A', mtimeMs: 1 } },
      {
        initial: ['/d/a.md'],
        notices: {
          database: { kind: 'moved_aside', path: '/c/paperlark.db', moved_to: '/c/paperlark.db.corrupt-2026-01-02-030405', error: 'file is not a database' },
          unopened: [{ path: '/d/missing.md', reason: 'not_found', message: 'No such file or directory' }],
        },
      },
    );
    await controller.restore();
    await controller.restore();
    expect(paths()).toEqual(['/d/a.md']);
    expect(client.takeStartupNotices).toHaveBeenCalledTimes(1);
    expect(notify.mock.calls).toEqual([
      [expect.stringContaining('/c/paperlark.db.corrupt-2026-01-02-030405'), 'error', { lasting: true }],
      ['1 file was not opened \u2014 1 not found: missing.md.', 'error', { lasting: true }],
    ]);
  });

  it('starts normally when the host cannot say', async () => {
    const { controller, client, notify, paths } = setup({ '/d/a.md': { content: '# A', mtimeMs: 1 } }, { initial: ['/d/a.md'] });
    client.takeStartupNotices.mockRejectedValueOnce('unknown command');
    await controller.restore();
    expect(paths()).toEqual(['/d/a.md']);
    expect(notify).not.toHaveBeenCalled();
  });
});

describe('start-up paths asked for at the page\'s start', () => {
  // The page's start asks the host's queue for its first path before the interface is in.
  async function askedAtStart(answer: string | null) {
    const invoke = vi.fn(async () => answer);
    window.__PAPERLARK__ = { invoke } as unknown as NonNullable<typeof window.__PAPERLARK__>;
    try {
      await askEarlyPath();
    } finally {
      delete window.__PAPERLARK__;
    }
    expect(invoke).toHaveBeenCalledWith('initial_open_path', {});
  }

  it.each([
    ['a path: it opens first, then the rest of the queue', '/d/a.md', ['/d/b.md'], ['/d/a.md', '/d/b.md'], 2],
    ['null: the queue is asked again, as a file may have been handed over since', null, ['/d/b.md'], ['/d/b.md'], 2],
    ['null, and the queue is empty', null, [], [], 1],
  ])('the answer is %s', async (_, answer, queue, opened, asked) => {
    await askedAtStart(answer);
    const files = Object.fromEntries(['/d/a.md', '/d/b.md'].map((path) => [path, { content: `# ${path}`, mtimeMs: 1 }]));
    const { controller, client, paths } = setup(files, { initial: queue });
    await controller.restore();
    expect(paths()).toEqual(opened);
    expect(client.initialOpenPath).toHaveBeenCalledTimes(asked);
    // The answer is taken once.
    expect(takeEarlyPath()).toBeNull();
  });
});

describe('session', () => {
  it('drains every start-up path, restores drafts and files, and counts the missing', async () => {
    localStorage.setItem('pk.session.open', JSON.stringify(['untitled:4', 'untitled:4', 'web:x', 'untitled:2']));
    localStorage.setItem('pk.session.active', 'untitled:2');
    localStorage.setItem('pk.draft.untitled:4', 'four');
    localStorage.setItem('pk.draft./old/layout.md', 'stale');
    const { controller, paths, notify, calls } = setup(
      { '/d/s1.md': { content: 's1', mtimeMs: 1 }, '/d/s2.md': { content: 's2', mtimeMs: 1 }, '/d/a.md': { content: 'a', mtimeMs: 1 }, '/d/b.pdf': { content: '', mtimeMs: 1 }, '/d/c.txt': { content: 'c', mtimeMs: 1 } },
      { initial: ['/d/a.md', '/d/b.pdf', '/d/c.txt'], session: [['known:/d/s1.md', false], ['known:/d/deleted.md', true], ['known:/d/s2.md', true]] },
    );
    await controller.restore();
    expect(paths()).toEqual(['untitled:4', 'untitled:2', '/d/s1.md', '/d/s2.md', '/d/a.md', '/d/b.pdf', '/d/c.txt']);
    expect(controller.getState().activePath).toBe('/d/a.md');
    expect(controller.currentText(controller.find('untitled:4')!)).toBe('four');
    expect(notify).toHaveBeenCalledWith('1 session file(s) not found', 'info');
    expect(localStorage.getItem('pk.draft./old/layout.md')).toBeNull();
    expect(controller.newDocument()).toBe('untitled:5');
    expect(calls.sessions.at(-1)).toEqual([
      ['/d/s1.md', false],
      ['/d/s2.md', false],
      ['/d/a.md', false],
      ['/d/b.pdf', false],
      ['/d/c.txt', false],
    ]);
    expect(JSON.parse(localStorage.getItem('pk.session.open')!)).toEqual(['untitled:4', 'untitled:2', 'untitled:5']);
    expect(localStorage.getItem('pk.session.active')).toBe('untitled:5');
  });

  it('activates the session tab marked active when no start-up path is given, counting unreadable files as missing', async () => {
    const { controller, notify } = setup(
      { '/d/s1.md': { content: 's1', mtimeMs: 1 }, '/d/s2.md': { content: 's2', mtimeMs: 1 } },
      { session: [['known:/d/s1.md', false], ['known:/d/gone.md', false], ['known:/d/s2.md', true]] },
    );
    await controller.restore();
    expect(controller.getState().activePath).toBe('/d/s2.md');
    expect(controller.getState().error).toBeNull();
    expect(notify).toHaveBeenCalledWith('1 session file(s) not found', 'info');
  });
});

describe('large texts', () => {
  const big = Array.from({ length: 20000 }, (_, i) => `2026-12-15T10:00:00Z INFO line ${i}\n`).join('');
  it('open by their first lines, read-only and unsaveable, until the whole text is in; then save whole', async () => {
    const { controller, client, notify, rest, files } = setup({ '/d/big.log': { content: big, mtimeMs: 1, encoding: 'windows-1252' } });
    let release = () => {};
    rest.gate = new Promise<void>((r) => (release = r));
    expect(await controller.open('/d/big.log')).toBe(true);
    const first = controller.find('/d/big.log')!;
    expect(first.restToken).toBeDefined();
    expect(big.startsWith(first.content) && first.content.length < big.length && first.content.endsWith('\n')).toBe(true);
    expect(await controller.onSave(first)).toBeNull();
    expect(notify).toHaveBeenCalledWith('This file is still loading; it can be saved once all of its text is in.', 'info');
    expect(client.writeDocument).not.toHaveBeenCalled();
    release();
    await vi.waitFor(() => expect(controller.find('/d/big.log')!.restToken).toBeUndefined());
    const whole = controller.find('/d/big.log')!;
    expect(whole.content === big).toBe(true);
    // Even a caller that still holds the first record saves the whole text, in its encoding.
    expect(await controller.onSave(first)).toBe('/d/big.log');
    expect(client.writeDocument).toHaveBeenCalledWith('/d/big.log', big, 'windows-1252');
    expect(files['/d/big.log']!.content === big).toBe(true);
  });

  it('are read again whole when the host no longer holds the rest, and a closed tab stays closed', async () => {
    const { controller, client, rest } = setup({ '/d/a.log': { content: big, mtimeMs: 1 }, '/d/b.log': { content: big, mtimeMs: 1 } });
    let release = () => {};
    rest.gate = new Promise<void>((r) => (release = r));
    await controller.open('/d/a.log');
    await controller.open('/d/b.log');
    rest.kept.delete(controller.find('/d/a.log')!.restToken!);
    const closed = controller.find('/d/b.log')!.restToken!;
    controller.closeNow('/d/b.log');
    release();
    await vi.waitFor(() => expect(controller.find('/d/a.log')!.restToken).toBeUndefined());
    expect(controller.find('/d/a.log')!.content === big).toBe(true);
    expect(client.readDocument).toHaveBeenLastCalledWith('/d/a.log');
    await new Promise((r) => setTimeout(r, 0));
    expect(controller.find('/d/b.log')).toBeUndefined();
    // The closed tab's rest stops at once, or after the piece that was on its way.
    expect(client.readDocumentRest.mock.calls.filter(([token]) => token === closed).length).toBeLessThanOrEqual(1);
  });
});

describe('saving', () => {
  it('saves a file in its own encoding, takes the encoding the host wrote, and clears its stored edits', async () => {
    const { controller, client, files, notify } = setup({ '/d/a.txt': { content: 'caf\u00e9', mtimeMs: 1, encoding: 'windows-1252' } });
    await controller.open('/d/a.txt');
    controller.onTxtChange('/d/a.txt', 'caf\u00e9', 'caf\u00e9 \u2192 bar');
    expect(localStorage.getItem(FILE_DRAFT_PREFIX + '/d/a.txt')).not.toBeNull();
    expect(await controller.onSave(controller.find('/d/a.txt')!)).toBe('/d/a.txt');
    expect(client.writeDocument).toHaveBeenCalledWith('/d/a.txt', 'caf\u00e9 \u2192 bar', 'windows-1252');
    const doc = controller.find('/d/a.txt')!;
    expect([doc.content, doc.encoding, controller.isDirty(doc)]).toEqual(['caf\u00e9 \u2192 bar', 'UTF-8', false]);
    expect(localStorage.getItem(FILE_DRAFT_PREFIX + '/d/a.txt')).toBeNull();
    expect(notify).toHaveBeenCalledWith('Saved a.txt', 'success');
    // The watcher's echo of the program's own write is no change: no conflict, no re-read.
    client.readDocument.mockClear();
    await controller.reload('/d/a.txt');
    expect(files['/d/a.txt']!.mtimeMs).toBe(2);
    expect(controller.getState().conflictPath).toBeNull();
    expect(client.readDocument).not.toHaveBeenCalled();
  });

  it('keeps text typed while the write was under way as unsaved edits', async () => {
    const { controller, client } = setup({ '/d/a.md': { content: 'a', mtimeMs: 1 } });
    await controller.open('/d/a.md');
    controller.onTxtChange('/d/a.md', 'a', 'ab');
    client.writeDocument.mockImplementationOnce(async () => {
      controller.onTxtChange('/d/a.md', 'a', 'abc');
      return 'UTF-8';
    });
    await controller.onSave(controller.find('/d/a.md')!);
    const doc = controller.find('/d/a.md')!;
    expect([doc.content, controller.currentText(doc), controller.isDirty(doc)]).toEqual(['ab', 'abc', true]);
    expect(JSON.parse(localStorage.getItem(FILE_DRAFT_PREFIX + '/d/a.md')!)).toEqual({ base: 'ab', text: 'abc' });
  });

  it('a failed write shows the host error and keeps the tab dirty with its stored edits', async () => {
    const { controller, files, saveAnswer, notify } = setup({ '/ro/a.txt': { content: 'old', mtimeMs: 1 } });
    await controller.open('/ro/a.txt');
    controller.onTxtChange('/ro/a.txt', 'old', 'new');
    expect(await controller.onSave(controller.find('/ro/a.txt')!)).toBeNull();
    expect(controller.getState().error).toBe('Permission denied: /ro/a.txt');
    expect(controller.isDirty(controller.find('/ro/a.txt')!)).toBe(true);
    expect(localStorage.getItem(FILE_DRAFT_PREFIX + '/ro/a.txt')).not.toBeNull();
    expect(files['/ro/a.txt']!.content).toBe('old');
    // Save as into the same folder fails the same way and leaves the tab where it was.
    saveAnswer.path = '/ro/b.txt';
    expect(await controller.onSaveAs(controller.find('/ro/a.txt')!)).toBeNull();
    expect(controller.getState().docs.map((d) => d.path)).toEqual(['/ro/a.txt']);
    expect(notify).not.toHaveBeenCalledWith(expect.stringMatching(/^Saved/), 'success');
  });

  it('save as of a draft proposes a name from its text and turns the tab into the chosen format', async () => {
    const { controller, client, calls, saveAnswer } = setup({});
    const draft = controller.newDocument();
    const key = controller.find(draft)!.tabKey;
    controller.onTxtChange(draft, '', 'Meeting notes: Q3 plan\n\n# Agenda');
    saveAnswer.path = '/d/notes.md';
    // Saving a draft asks for a path.
    expect(await controller.onSave(controller.find(draft)!)).toBe('/d/notes.md');
    expect(client.saveFileDialog).toHaveBeenCalledWith('Meeting notes.txt', 'txt');
    const doc = controller.find('/d/notes.md')!;
    expect([doc.format, doc.displayName, doc.tabKey, controller.isDirty(doc)]).toEqual(['md', 'notes.md', key, false]);
    expect(controller.getState().docs).toHaveLength(1);
    expect(controller.getState().activePath).toBe('/d/notes.md');
    expect(controller.getState().views['/d/notes.md']).toBe('preview');
    expect(calls.recent).toEqual(['/d/notes.md']);
    expect(localStorage.getItem('pk.draft.' + draft)).toBeNull();
    expect(JSON.parse(localStorage.getItem('pk.session.open') ?? '[]')).toEqual([]);
  });

  it('save as of a file retires the old path and a cancelled dialog changes nothing', async () => {
    const { controller, client, calls, saveAnswer } = setup({ '/d/a.txt': { content: 'a', mtimeMs: 1 } });
    await controller.open('/d/a.txt');
    controller.onTxtChange('/d/a.txt', 'a', 'a2');
    expect(await controller.onSaveAs(controller.find('/d/a.txt')!)).toBeNull();
    expect(client.saveFileDialog).toHaveBeenLastCalledWith('a.txt', 'txt');
    expect(client.writeDocument).not.toHaveBeenCalled();
    saveAnswer.path = '/d/b.js';
    expect(await controller.onSaveAs(controller.find('/d/a.txt')!)).toBe('/d/b.js');
    expect(controller.getState().docs.map((d) => [d.path, d.format])).toEqual([['/d/b.js', 'txt']]);
    expect(calls.revoked).toContain('/d/a.txt');
    expect(localStorage.getItem(FILE_DRAFT_PREFIX + '/d/a.txt')).toBeNull();
  });
});

describe('Word documents', () => {
  const bytes = new Uint8Array([0x50, 0x4b, 3, 4, 9]);

  it('writes a file-backed document from the pane and clears its mark; a refused write keeps it', async () => {
    const { controller, client } = setup({ '/d/r.docx': { content: '', mtimeMs: 1 } });
    await controller.open('/d/r.docx');
    const doc = () => controller.find('/d/r.docx')!;
    controller.markDocxDirty('/d/r.docx');
    expect(await controller.onDocxSave('/d/r.docx', bytes.buffer)).toBe('/d/r.docx');
    expect(client.writeDocumentBase64).toHaveBeenCalledWith('/d/r.docx', bytes);
    expect(controller.isDirty(doc())).toBe(false);

    controller.markDocxDirty('/d/r.docx');
    client.writeDocumentBase64.mockRejectedValueOnce(new Error('No space left on device'));
    expect(await controller.onDocxSave('/d/r.docx', bytes)).toBeNull();
    expect(controller.getState().error).toBe('No space left on device');
    expect(controller.isDirty(doc())).toBe(true);
  });

  it('saves through the registered saver from the shell, and writes nothing without one', async () => {
    const { controller, client } = setup({ '/d/r.docx': { content: '', mtimeMs: 1 } });
    await controller.open('/d/r.docx');
    const doc = controller.find('/d/r.docx')!;
    expect(await controller.onSave(doc)).toBeNull();
    expect(client.writeDocumentBase64).not.toHaveBeenCalled();
    controller.registerWordSaver('/d/r.docx', async () => bytes.buffer);
    expect(await controller.onSave(doc)).toBe('/d/r.docx');
    expect(client.writeDocumentBase64).toHaveBeenCalledTimes(1);
    controller.registerWordSaver('/d/r.docx', null);
    expect(await controller.onSave(doc)).toBeNull();
  });

  it('starts a new Word document from the blank package and saves it as a file in place', async () => {
    const { controller, client, calls, files, saveAnswer } = setup({});
    const path = controller.newDocument('docx');
    await vi.waitFor(() => expect(controller.find(path)).toBeDefined());
    const draft = controller.find(path)!;
    expect(draft.format).toBe('docx');
    expect(atob(draft.content).slice(0, 4)).toBe('PK\u0003\u0004');
    controller.markDocxDirty(path);

    // A cancelled dialog writes nothing.
    expect(await controller.onDocxSave(path, bytes)).toBeNull();
    expect(client.saveFileDialog).toHaveBeenLastCalledWith('untitled.docx', 'docx');
    expect(client.writeDocumentBase64).not.toHaveBeenCalled();

    saveAnswer.path = '/d/new.docx';
    client.writeDocumentBase64.mockImplementationOnce(async (p: string) => {
      files[p] = { content: '', mtimeMs: 5 };
    });
    expect(await controller.onDocxSave(path, bytes)).toBe('/d/new.docx');
    const saved = controller.find('/d/new.docx')!;
    expect(saved.tabKey).toBe(draft.tabKey);
    expect(saved.format).toBe('docx');
    expect(controller.find(path)).toBeUndefined();
    expect(controller.getState().activePath).toBe('/d/new.docx');
    expect(controller.isDirty(saved)).toBe(false);
    expect(calls.recent).toContain('/d/new.docx');
  });
});

describe('printing and editing images externally', () => {
  it('prints what the window shows as the page, refuses web tabs, and leaves Word to its pane', async () => {
    const { controller, client, notify } = setup({ '/d/a.md': { content: '# A', mtimeMs: 1 }, '/d/b.docx': { content: '', mtimeMs: 1 } });
    const { WEB_PRINT_REFUSED } = await import('../../../src/model/controller/printing');
    await controller.open('/d/a.md');
    await controller.open('/d/b.docx');
    controller.openLiveUrl('https://example.com/');
    const docs = controller.getState().docs;
    expect(docs.map((d) => d.format)).toEqual(['md', 'docx', 'web']);
    for (const doc of docs) await controller.onPrint(doc);
    expect(client.printCurrentWebview).toHaveBeenCalledTimes(1);
    expect(notify).toHaveBeenCalledWith(WEB_PRINT_REFUSED, 'info');
  });

  it('prints the pages a Word pane hands over from the print layer, on their paper, and removes the layer afterwards', async () => {
    const { controller, client, notify } = setup({ '/d/b.docx': { content: '', mtimeMs: 1 } });
    await controller.open('/d/b.docx');
    const doc = controller.find('/d/b.docx')!;
    const node = document.createElement('div');
    node.textContent = 'Page one';
    let during: unknown = null;
    client.printCurrentWebview.mockImplementationOnce(async () => {
      const layer = document.querySelector('.pk-print-layer');
      during = { text: layer?.textContent, printing: document.documentElement.classList.contains('pk-printing-sheets') };
      return { outcome: 'failed', message: 'no printer' };
    });
    await controller.onPrint(doc, { node, css: '.x { color: red; }', paper: { widthPt: 612, heightPt: 792 } });
    expect(client.printCurrentWebview).toHaveBeenCalledWith({ widthPt: 612, heightPt: 792 });
    expect(during).toEqual({ text: '.x { color: red; }Page one', printing: true });
    expect(document.querySelector('.pk-print-layer')).toBeNull();
    expect(document.documentElement.classList.contains('pk-printing-sheets')).toBe(false);
    expect(notify).toHaveBeenCalledWith('Couldn\u2019t print b.docx: no printer', 'error');
  });

  it('hands images to the image editor and shows its failure in the error dialog', async () => {
    const { controller, client } = setup({ '/d/a.png': { content: '', mtimeMs: 1 }, '/ro/b.png': { content: '', mtimeMs: 1 }, '/d/c.md': { content: '', mtimeMs: 1 } });
    const errors: Array<string | null> = [];
    for (const path of ['/d/a.png', '/ro/b.png', '/d/c.md']) {
      await controller.open(path);
      await controller.onEditImageExternal(controller.find(path)!);
      errors.push(controller.getState().error);
    }
    expect(client.editImageExternal.mock.calls).toEqual([['/d/a.png'], ['/ro/b.png']]);
    expect(errors).toEqual([null, 'No image editor was found', null]);
  });
});

import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { DocumentRecord, Fingerprint } from '../../../src/model/document';
import { detectFormat } from '../../../src/model/format';
import { DocumentController } from '../../../src/model/controller/DocumentController';

// The controller over a folder of files held here, written and fingerprinted as the host does.
function setup(files: Record<string, { content: string; mtimeMs: number }>) {
  const written: string[] = [];
  const client = {
    isHost: () => true,
    readDocument: vi.fn(async (path: string): Promise<DocumentRecord> => {
      const file = files[path];
      if (!file) throw { code: 'not_found', message: `File not found: ${path}` };
      return { path, displayName: path.split('/').pop()!, format: detectFormat(path), content: file.content, lossy: false, encoding: 'UTF-8', fingerprint: { mtimeMs: file.mtimeMs, size: file.content.length } };
    }),
    fileFingerprint: vi.fn(async (path: string): Promise<Fingerprint | null> => (files[path] ? { mtimeMs: files[path]!.mtimeMs, size: files[path]!.content.length } : null)),
    writeDocument: vi.fn(async (path: string, content: string, encoding?: string | null) => {
      written.push(path);
      files[path] = { content, mtimeMs: (files[path]?.mtimeMs ?? 0) + 1 };
      return encoding ?? 'UTF-8';
    }),
    initialOpenPath: vi.fn(async () => null),
    takeStartupNotices: vi.fn(async () => ({ database: null, unopened: [] })),
    watchFiles: vi.fn(async () => {}),
    revokePath: vi.fn(async (_path: string) => {}),
    saveSession: vi.fn(async () => {}),
    loadSession: vi.fn(async () => []),
    clearSession: vi.fn(async () => {}),
    grantKnownFileToken: vi.fn(async () => null),
    listRecent: vi.fn(async () => []),
    isPinnedPath: vi.fn(async () => false),
    togglePin: vi.fn(async () => true),
    recordRecent: vi.fn(async () => {}),
    saveViewState: vi.fn(async () => {}),
    openFileDialog: vi.fn(async () => null),
    destroyWindow: vi.fn(async () => {}),
    saveFileDialog: vi.fn(async () => null),
    editImageExternal: vi.fn(async () => {}),
    printCurrentWebview: vi.fn(async () => ({ outcome: 'printed' as const, message: '' })),
    writeDocumentBase64: vi.fn(async () => {}),
    grantExistingFilePath: vi.fn(async (path: string) => path),
    readDocumentRest: vi.fn(async () => ({ text: '', next: null })),
  };
  const controller = new DocumentController({
    client,
    notify: vi.fn(),
    storage: () => localStorage,
    restoreSession: () => true,
    logEvent: () => {},
    logPerf: () => {},
    origin: () => 'http://127.0.0.1:4000',
  });
  return { controller, client, files, written };
}

const ENTRY = '/site/index.html';
const A = '/site/a.html';
const B = '/site/b.html';

async function site() {
  const env = setup({ [ENTRY]: { content: '<p>entry', mtimeMs: 1 }, [A]: { content: '<p>a', mtimeMs: 1 }, [B]: { content: '<p>b', mtimeMs: 1 } });
  await env.controller.open(ENTRY);
  await env.controller.pages.ensurePage(ENTRY, A);
  await env.controller.pages.ensurePage(ENTRY, B);
  return env;
}

beforeEach(() => localStorage.clear());

describe('HTML page buffers', () => {
  it('Ctrl+S saves the one dirty page silently and asks with "Unsaved pages" when there are more', async () => {
    const { controller, files, written } = await site();
    const pages = controller.pages;
    pages.pageChange(ENTRY, A, '<p>a edited');
    const entry = controller.find(ENTRY)!;
    expect(controller.isDirty(entry)).toBe(true);
    // The tab's dirty mark is told.
    expect(controller.getState().marks).toBe(1);
    expect(await controller.onSave(entry)).toBe(ENTRY);
    expect(written).toEqual([A]);
    expect(files[A]!.content).toBe('<p>a edited');
    expect(pages.dirtyPages(ENTRY)).toEqual([]);
    expect(pages.entry(ENTRY).applyNonce).toBe(1);

    controller.onTxtChange(ENTRY, entry.content, '<p>entry edited');
    pages.pageChange(ENTRY, A, '<p>a again');
    pages.pageChange(ENTRY, B, '<p>b edited');
    expect(pages.dirtyPages(ENTRY).map((p) => p.name)).toEqual(['index.html', 'a.html', 'b.html']);
    await controller.onSave(controller.find(ENTRY)!);
    expect(pages.state.ask).toEqual({ entry: ENTRY, mode: 'save' });
    expect(written).toEqual([A]);
    // "Save all" writes them in order.
    await pages.answer('all');
    expect(written).toEqual([A, ENTRY, A, B]);
    expect(controller.getState().docs).toHaveLength(1);
  });

  it('closing with edited pages asks first; "Discard all" closes, drops the buffers and revokes the pages', async () => {
    const { controller, client } = await site();
    controller.pages.pageChange(ENTRY, B, '<p>b edited');
    controller.requestClose(ENTRY);
    expect(controller.pages.state.ask).toEqual({ entry: ENTRY, mode: 'close' });
    expect(controller.getState().docs).toHaveLength(1);
    await controller.pages.answer('discard');
    expect(controller.getState().docs).toHaveLength(0);
    expect(controller.pages.entry(ENTRY).pages).toEqual({});
    expect(client.revokePath.mock.calls.map((c) => c[0]).sort()).toEqual([A, B]);
  });

  it('a page changed on disk since it was read raises the conflict and writes nothing; a clean one is re-read', async () => {
    const { controller, files, written } = await site();
    const pages = controller.pages;
    pages.pageChange(ENTRY, A, '<p>mine');
    files[A] = { content: '<p>theirs', mtimeMs: 5 };
    expect(await pages.savePage(ENTRY, A)).toBe(false);
    expect(pages.state.conflict).toEqual({ entry: ENTRY, page: A });
    expect(written).toEqual([]);
    await pages.reloadConflict();
    expect(pages.entry(ENTRY).pages[A]).toMatchObject({ original: '<p>theirs', edited: '<p>theirs' });

    files[B] = { content: '<p>b on disk', mtimeMs: 7 };
    await controller.reload(B);
    expect(pages.entry(ENTRY).pages[B]!.edited).toBe('<p>b on disk');
    expect(pages.state.conflict).toBeNull();
  });
});

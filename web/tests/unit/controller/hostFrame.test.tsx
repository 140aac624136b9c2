import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsProvider } from '../../../src/model/settings/SettingsProvider';
import { App } from '../../../src/app/App';
import type { DocumentController } from '../../../src/model/controller/DocumentController';
import { useDocumentApp } from '../../../src/app/useDocumentApp';
import { ControllerDialogs } from '../../../src/views/frame/userModals';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const FILES: Record<string, string> = { '/home/u/a.md': '# A', '/home/u/b.txt': 'bee', '/home/u/c.md': '# C' };

function fakeHost(initial: string[], session: Array<[string, boolean]> = []) {
  const queue = [...initial];
  const calls: Array<[string, unknown]> = [];
  const state = { fingerprint: { mtime_ms: 5, size: 3 } };
  let closeHandler: ((event: { preventDefault(): void }) => void) | null = null;
  const listeners = new Map<string, (payload: unknown) => void>();
  const win = {
    show: vi.fn(),
    focus: vi.fn(),
    minimize: vi.fn(),
    toggleMaximize: vi.fn(),
    isMaximized: vi.fn(async () => false),
    close: vi.fn(() => {
      let prevented = false;
      closeHandler?.({ preventDefault: () => (prevented = true) });
      if (!prevented) win.destroy();
    }),
    destroy: vi.fn(),
    startDragging: vi.fn(),
    onCloseRequested: vi.fn((handler: (event: { preventDefault(): void }) => void) => {
      closeHandler = handler;
      return () => (closeHandler = null);
    }),
  };
  window.__PAPERLARK__ = {
    invoke: async (name: string, args?: Record<string, unknown>) => {
      calls.push([name, args]);
      switch (name) {
        case 'initial_open_path':
          return queue.shift() ?? null;
        case 'read_document': {
          const path = String(args?.path);
          if (!(path in FILES)) throw { code: 'not_found', message: 'The file does not exist.' };
          return { path, content: FILES[path], encoding: 'windows-1252', lossy: false, ...state.fingerprint };
        }
        case 'file_fingerprint': {
          return state.fingerprint;
        }
        case 'load_session':
          return session;
        case 'grant_known_file_token':
          return String(args?.token).replace('known:', '');
        case 'list_recent':
          return [];
        case 'is_pinned_path':
          return false;
        default:
          return null;
      }
    },
    listen: async (event: string, callback: (payload: unknown) => void) => {
      listeners.set(event, callback);
      return () => listeners.delete(event);
    },
    window: win,
    streamUrl: (token: string) => `paperlark-stream://localhost/${token}`,
  };
  return {
    calls,
    win,
    listeners,
    set fingerprint(value: { mtime_ms: number; size: number }) {
      state.fingerprint = value;
    },
  };
}

let container: HTMLDivElement;
let root: Root;

beforeEach(async () => {
  // The planes load lazily; have the module ready so a short settle shows them.
  await import('../../../src/views/frame/ContentPlanes');
  localStorage.clear();
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  delete window.__PAPERLARK__;
});

const settle = () => act(async () => void (await new Promise((r) => setTimeout(r, 30))));
/** Settles until `ready` holds (start-up takes longer on a loaded machine), at most about three seconds. */
const settleUntil = async (ready: () => boolean) => {
  for (let i = 0; i < 100 && !ready(); i += 1) await settle();
};
const q = <T extends Element>(selector: string) => document.querySelector<T>(selector);

describe('in the desktop app', () => {
  it('opens every start-up path, the first in front, and saves the session and watch list', async () => {
    const host = fakeHost(['/home/u/a.md', '/home/u/b.txt']);
    act(() => root.render(<SettingsProvider><App /></SettingsProvider>));
    await settleUntil(() => document.querySelectorAll('.pk-open-row').length >= 2);
    const rows = [...document.querySelectorAll('.pk-open-row')].map((r) => r.getAttribute('data-pk-path'));
    expect(rows).toEqual(['/home/u/a.md', '/home/u/b.txt']);
    expect(q('.pk-open-row[data-pk-active]')!.getAttribute('data-pk-path')).toBe('/home/u/a.md');
    expect(host.calls.filter(([n]) => n === 'initial_open_path')).toHaveLength(3);
    expect(host.calls.filter(([n]) => n === 'save_session').at(-1)).toEqual(['save_session', { tabs: [['/home/u/a.md', true], ['/home/u/b.txt', false]] }]);
    expect(host.calls.filter(([n]) => n === 'watch_files').at(-1)).toEqual(['watch_files', { paths: ['/home/u/a.md', '/home/u/b.txt'] }]);
    expect(q('[data-pk-encoding-notice="detected"]')!.textContent).toBe(
      'Detected windows-1252 encoding. Paperlark preserves it when you save (it switches to UTF-8 only if you add characters that encoding can’t represent).',
    );

    // A host "open-file" event opens in the foreground.
    act(() => host.listeners.get('open-file')!('/home/u/c.md'));
    await settle();
    expect(q('.pk-open-row[data-pk-active]')!.getAttribute('data-pk-path')).toBe('/home/u/c.md');

    // Window buttons call the window operations.
    act(() => q<HTMLButtonElement>('#pk-window-minimize')!.click());
    act(() => q<HTMLButtonElement>('#pk-window-maximize')!.click());
    await settle();
    expect(host.win.minimize).toHaveBeenCalledTimes(1);
    expect(host.win.toggleMaximize).toHaveBeenCalledTimes(1);
  });

  it('asks "Unsaved changes" before quitting with a dirty Markdown tab, and quits on "Quit anyway"', async () => {
    const host = fakeHost(['/home/u/a.md', '/home/u/b.txt']);
    let controller: DocumentController | null = null;
    function Harness() {
      const app = useDocumentApp();
      controller = app.controller;
      return <ControllerDialogs controller={app.controller} />;
    }
    act(() => root.render(<SettingsProvider><Harness /></SettingsProvider>));
    await settleUntil(() => controller?.getState().docs.length === 2);
    const c = controller!;
    // A dirty text tab alone does not hold the window.
    act(() => c.onTxtChange('/home/u/b.txt', 'bee', 'bees'));
    act(() => void window.__PAPERLARK__!.window.close());
    expect(host.win.destroy).toHaveBeenCalledTimes(1);

    host.win.destroy.mockClear();
    act(() => c.onTxtChange('/home/u/a.md', '# A', '# A and more'));
    act(() => void window.__PAPERLARK__!.window.close());
    expect(host.win.destroy).not.toHaveBeenCalled();
    const dialog = q('[role="alertdialog"][aria-label="Unsaved changes"]')!;
    expect(dialog.textContent).toContain(
      'You have file-backed or Word documents with unsaved changes that will be lost if you quit. (Untitled text drafts are kept and restored automatically.) Quit anyway?',
    );
    const quit = [...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Quit anyway')!;
    act(() => quit.click());
    await settle();
    expect(host.win.destroy).toHaveBeenCalledTimes(1);
  });

  it('reloads a clean tab changed on disk and raises "File changed on disk" for a dirty one', async () => {
    const host = fakeHost(['/home/u/a.md']);
    let controller: DocumentController | null = null;
    function Harness() {
      const app = useDocumentApp();
      controller = app.controller;
      return <ControllerDialogs controller={app.controller} />;
    }
    act(() => root.render(<SettingsProvider><Harness /></SettingsProvider>));
    await settleUntil(() => controller?.getState().docs.length === 2);
    const c = controller!;
    FILES['/home/u/a.md'] = '# A changed';
    host.fingerprint = { mtime_ms: 9, size: 11 };
    act(() => host.listeners.get('file-changed')!('/home/u/a.md'));
    await settle();
    expect(c.getState().docs[0]!.content).toBe('# A changed');
    act(() => c.onTxtChange('/home/u/a.md', '# A changed', 'mine'));
    host.fingerprint = { mtime_ms: 10, size: 12 };
    act(() => host.listeners.get('file-changed')!('/home/u/a.md'));
    await settle();
    const dialog = q('[role="alertdialog"][aria-label="File changed on disk"]')!;
    expect(dialog.textContent).toContain('“a.md” changed outside Paperlark while you have unsaved edits.');
    FILES['/home/u/a.md'] = '# A';
  });
});

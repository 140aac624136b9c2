import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MenuButton, MenuItem } from '../../../src/views/kit/controls';
import { classifyViewport } from '../../../src/views/kit/preview';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;
beforeEach(() => {
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

const key = (target: EventTarget, init: KeyboardEventInit) =>
  act(() => void target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })));
const panel = () => document.querySelector('[role="menu"]');

describe('menu button', () => {
  it('opens with its accelerator, cycles with the arrows, picks by first letter and closes on Escape', () => {
    const picked = vi.fn();
    act(() =>
      root.render(
        <MenuButton label="View" accelerator="v" variant="menu">
          <MenuItem label="Preview" active onAct={() => picked('preview')} />
          <MenuItem label="Source" onAct={() => picked('source')} />
          <MenuItem label="Spell check" onAct={() => picked('spell')} />
        </MenuButton>,
      ),
    );
    key(window, { key: 'v', altKey: true });
    expect(panel()).not.toBeNull();
    expect(document.activeElement?.textContent).toBe('✓Preview');
    key(document.activeElement!, { key: 'ArrowUp' });
    expect(document.activeElement?.textContent).toBe('Spell check');
    key(document.activeElement!, { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('✓Preview');
    key(document.activeElement!, { key: 's' });
    expect(picked).toHaveBeenCalledWith('source');
    expect(panel()).toBeNull();

    key(window, { key: 'v', altKey: true, ctrlKey: true });
    expect(panel()).toBeNull();

    // With the focus in a text field: the mouse leaves it there, the keyboard gives it back after.
    const field = document.createElement('textarea');
    container.appendChild(field);
    field.focus();
    act(() => void container.querySelector('.pk-menu-button')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0 })));
    expect(panel()).not.toBeNull();
    expect(document.activeElement).toBe(field);
    key(field, { key: 'Escape' });
    expect(panel()).toBeNull();
    key(window, { key: 'v', altKey: true });
    expect(document.activeElement).not.toBe(field);
    key(document.activeElement!, { key: 'Escape' });
    expect(panel()).toBeNull();
    expect(document.activeElement).toBe(field);
  });

  it('classifies preview widths', () => {
    expect([390, 520, 521, 820, 821].map(classifyViewport)).toEqual(['Mobile', 'Mobile', 'Tablet', 'Tablet', 'Desktop']);
  });
});

describe('Word menus', () => {
  it('appear once the active Word pane registers its menu API, and call it', async () => {
    const { DocumentController } = await import('../../../src/model/controller/DocumentController');
    const { FrameStore } = await import('../../../src/views/frame/frameStore');
    const { MenuBar } = await import('../../../src/views/frame/TitleBar');
    const { SettingsProvider } = await import('../../../src/model/settings/SettingsProvider');
    const { handleShortcut } = await import('../../../src/views/frame/shortcuts');
    const { DEFAULT_SETTINGS } = await import('../../../src/model/settings/settings');
    const controller = new DocumentController({
      notify: () => {},
      logEvent: () => {},
      logPerf: () => {},
      client: {
        readDocument: async (path: string) => ({ path, displayName: 'r.docx', format: 'docx' as const, content: '', lossy: false, encoding: 'UTF-8', fingerprint: { mtimeMs: 1, size: 1 } }),
        recordRecent: async () => {},
        isPinnedPath: async () => false,
        togglePin: async () => false,
        listRecent: async () => [],
        watchFiles: async () => {},
      } as never,
    });
    const frame = new FrameStore();
    await controller.open('/w/r.docx');
    act(() => root.render(<SettingsProvider><MenuBar controller={controller} frame={frame} /></SettingsProvider>));
    expect([...container.querySelectorAll('.pk-menu-button')].map((b) => b.textContent)).toEqual(['File']);

    const api = { save: vi.fn(), print: vi.fn(), pageSetup: vi.fn(), format: vi.fn(), insertTable: vi.fn(), insertImage: vi.fn(), insertPageBreak: vi.fn(), insertTOC: vi.fn() };
    act(() => frame.registerWordMenu('/w/r.docx', api));
    // Word's menus load with the first Word document.
    await vi.waitFor(() => expect([...container.querySelectorAll('.pk-menu-button')].map((b) => b.textContent)).toEqual(['File', 'Format', 'Insert']));
    key(window, { key: 'o', altKey: true });
    const bold = [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent?.includes('Bold'))!;
    act(() => void bold.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0 })));
    expect(api.format).toHaveBeenCalledWith('bold');
    key(window, { key: 'n', altKey: true });
    const table = [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent?.includes('Table (3 × 3)'))!;
    act(() => void table.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0 })));
    expect(api.insertTable).toHaveBeenCalledWith(3, 3);

    const ctx = { controller, frame, settings: { ...DEFAULT_SETTINGS }, updateSettings: () => {} };
    handleShortcut(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, cancelable: true }), ctx);
    expect(api.save).toHaveBeenCalledTimes(1);
    act(() => frame.registerWordMenu('/w/r.docx', null));
    expect(container.querySelectorAll('.pk-menu-button')).toHaveLength(1);
  });
});

describe('tooltips', () => {
  it('show an icon button’s name after the delay, at once where instant tips are on, and hide on press', async () => {
    vi.useFakeTimers();
    const { TooltipLayer } = await import('../../../src/views/kit/Tooltips');
    act(() =>
      root.render(
        <>
          <button data-pk-tip="Minimize">_</button>
          <div data-pk-instant-tips="">
            <button data-pk-tip="Close">x</button>
          </div>
          <TooltipLayer />
        </>,
      ),
    );
    const [minimize, close] = [...container.querySelectorAll('button')];
    const tip = () => document.querySelector('[role="tooltip"]')?.textContent ?? null;
    act(() => void minimize!.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
    act(() => void vi.advanceTimersByTime(400));
    expect(tip()).toBeNull();
    act(() => void vi.advanceTimersByTime(100));
    expect(tip()).toBe('Minimize');
    act(() => void window.dispatchEvent(new MouseEvent('mousedown')));
    expect(tip()).toBeNull();
    act(() => void close!.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
    act(() => void vi.advanceTimersByTime(0));
    expect(tip()).toBe('Close');
    vi.useRealTimers();
  });
});

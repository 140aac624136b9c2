import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsProvider } from '../../../src/model/settings/SettingsProvider';
import { DocumentController } from '../../../src/model/controller/DocumentController';
import { ContentPlanes } from '../../../src/views/frame/ContentPlanes';
import { StatusBar } from '../../../src/views/frame/parts';
import { renderCounts } from '../../../src/views/frame/renderCount';
import { Sidebar } from '../../../src/views/sidebar/Sidebar';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  localStorage.clear();
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

describe('typing in one tab', () => {
  it('re-renders that tab only: not the tab list, not the other tabs', async () => {
    const controller = new DocumentController({ notify: () => {}, logEvent: () => {}, logPerf: () => {} });
    const a = controller.newDocument();
    const b = controller.newDocument();
    controller.activate(a);
    controller.activate(b);
    act(() =>
      root.render(
        <SettingsProvider>
          <Sidebar controller={controller} onOpenSettings={() => {}} onOpenUrl={() => {}} onCollapsedChange={() => {}} />
          <ContentPlanes controller={controller} />
          <StatusBar controller={controller} />
        </SettingsProvider>,
      ),
    );
    const before = new Map(renderCounts);
    const delta = (name: string) => (renderCounts.get(name) ?? 0) - (before.get(name) ?? 0);

    for (const text of ['h', 'he', 'hel', 'hello']) act(() => controller.onTxtChange(b, '', text));

    expect(delta('OpenDocuments')).toBe(0);
    expect(delta('ContentPlanes')).toBe(0);
    expect(delta(`Plane:${a}`)).toBe(0);
    expect(delta(`OpenRow:${a}`)).toBe(0);
    expect(delta(`Plane:${b}`)).toBe(4);
    expect(delta(`OpenRow:${b}`)).toBe(4);
    expect(container.querySelector(`[data-pk-path="${b}"] .pk-open-name`)!.textContent).toBe('hello');
    // The status counts, and the text view, load on first use; then they show the typed text.
    await act(async () => {
      await import('../../../src/views/frame/StatusCounts');
      await import('../../../src/renderers/text/TextView');
      await import('../../../src/editor/TextEditor');
    });
    await vi.waitFor(() => expect(container.querySelector('[data-pk-status-counts]')?.textContent).toBe('1 words5 chars~1 min read'));
    await vi.waitFor(() => expect(container.querySelector(`.pk-plane[data-pk-path="${b}"] .cm-content`)?.textContent).toBe('hello'), { timeout: 10_000 });
  });
});

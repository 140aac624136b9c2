import { act, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsProvider, useSettings } from '../../src/model/settings/SettingsProvider';
import { ErrorBoundary } from '../../src/views/ErrorBoundary';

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
  vi.restoreAllMocks();
});

let broken = true;
function Fragile() {
  if (broken) throw new Error('bad table');
  return <p>fine</p>;
}

describe('ErrorBoundary', () => {
  it('shows the crash panel, logs the label, and recovers on Reload and on a new reset key', () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    let setKey: (k: number) => void = () => {};
    function Harness() {
      const [key, set] = useState(0);
      setKey = set;
      return (
        <ErrorBoundary label="Markdown" resetKey={key}>
          <Fragile />
        </ErrorBoundary>
      );
    }
    broken = true;
    act(() => root.render(<Harness />));
    const alert = container.querySelector('[role="alert"]')!;
    expect(alert.querySelector('h2')!.textContent).toBe('Markdown crashed');
    expect(alert.textContent).toContain(
      'This view hit a rendering error. Reload this view, or close and reopen the document if the file is malformed.',
    );
    expect(consoleError.mock.calls.some((c) => c[0] === 'Paperlark render error' && c[1] === 'Markdown')).toBe(true);

    broken = false;
    act(() => (container.querySelector('button[aria-label="Reload Markdown"]') as HTMLButtonElement).click());
    expect(container.textContent).toBe('fine');

    broken = true;
    act(() => setKey(1));
    expect(container.querySelector('h2')!.textContent).toBe('Markdown crashed');
    broken = false;
    act(() => setKey(2));
    expect(container.textContent).toBe('fine');
  });

  it('defaults its label to Paperlark', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    broken = true;
    act(() => root.render(<ErrorBoundary><Fragile /></ErrorBoundary>));
    expect(container.querySelector('h2')!.textContent).toBe('Paperlark crashed');
    expect(container.querySelector('button')!.getAttribute('aria-label')).toBe('Reload Paperlark');
  });
});

describe('SettingsProvider', () => {
  it('refuses use outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Orphan() {
      useSettings();
      return null;
    }
    expect(() => act(() => root.render(<Orphan />))).toThrow('useSettings must be used within SettingsProvider');
  });

  it('loads migrated settings, writes only after a change, and resets everything', () => {
    localStorage.setItem('pk.settings.v1', '{"themeId":"ink-copper","fontSizePx":20}');
    let api!: ReturnType<typeof useSettings>;
    function Probe() {
      api = useSettings();
      return null;
    }
    act(() => root.render(<SettingsProvider><Probe /></SettingsProvider>));
    expect(api.settings.themeId).toBe('paperlark-paper');
    expect(document.documentElement.style.getPropertyValue('--doc-size')).toBe('20px');
    expect(localStorage.getItem('pk.settings.v1')).toBe('{"themeId":"ink-copper","fontSizePx":20}');

    act(() => api.update({ themeId: 'obsidian-iris' }));
    expect(JSON.parse(localStorage.getItem('pk.settings.v1')!)).toMatchObject({ themeId: 'obsidian-iris', fontSizePx: 20 });
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(localStorage.getItem('pk.lastInk')).toBe('#1D1924');

    act(() => api.reset());
    expect(JSON.parse(localStorage.getItem('pk.settings.v1')!)).toMatchObject({ themeId: 'paperlark-paper', fontSizePx: 16 });
  });
});

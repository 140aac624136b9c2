import { act, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import FindBar from '../../src/find/FindBar';
import type { SearchProvider } from '../../src/find/types';
import { usePreviewFind, type FrameFindProtocol } from '../../src/find/usePreviewFind';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  vi.useFakeTimers();
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.useRealTimers();
});

/** A frame-hosted view and the bar driving it; the test answers the frame's requests itself. */
function Harness({ protocol, onResolve }: { protocol: FrameFindProtocol; onResolve: (resolve: (id: number, count: number) => void) => void }) {
  const [frame] = useState(() => document.createElement('iframe'));
  const [provider, setProvider] = useState<SearchProvider | null>(null);
  const { resolveFindResult } = usePreviewFind({ frame, session: 's1', enabled: true, kind: 'html-preview', protocol, registerSearchProvider: setProvider });
  onResolve((id, count) => resolveFindResult(id, { count, activeIndex: count > 0 ? 0 : -1 }));
  if (!provider) return null;
  return <FindBar provider={provider} replaceMode={false} focusToken={0} scope="current" tabCount={1} onScope={() => {}} onStepper={() => {}} onClose={() => {}} />;
}

function type(value: string) {
  const input = container.querySelector<HTMLInputElement>('input[aria-label="Find text"]')!;
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const counter = () => container.querySelector('[data-pk-find-counter]')!.textContent;

it('a frame that never answers leaves the counter at "0 / 0" after 1.5 s, and a late answer is ignored', async () => {
  const queries: number[] = [];
  let clears = 0;
  const protocol: FrameFindProtocol = {
    query: (_frame, _session, id) => queries.push(id),
    step: () => {},
    clear: () => clears++,
  };
  let answer: (id: number, count: number) => void = () => {};
  act(() => root.render(<Harness protocol={protocol} onResolve={(r) => (answer = r)} />));

  // Typing restarts the 180 ms wait: only the last text is searched.
  type('ca');
  await act(async () => vi.advanceTimersByTime(179));
  type('cat');
  await act(async () => vi.advanceTimersByTime(179));
  expect(queries).toHaveLength(0);
  await act(async () => vi.advanceTimersByTime(1));
  expect(queries).toHaveLength(1);
  await act(async () => answer(queries[0], 3));
  expect(counter()).toBe('1 / 3');

  type('dog');
  await act(async () => vi.advanceTimersByTime(180));
  expect(queries).toHaveLength(2);
  await act(async () => vi.advanceTimersByTime(1499));
  expect(counter()).toBe('1 / 3');
  await act(async () => vi.advanceTimersByTime(1));
  expect(counter()).toBe('0 / 0');
  await act(async () => answer(queries[1], 5));
  expect(counter()).toBe('0 / 0');

  // An empty query clears the frame's marks at once, without a request.
  type('');
  expect(clears).toBeGreaterThan(0);
  expect(queries).toHaveLength(2);
});

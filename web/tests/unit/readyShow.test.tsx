import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, it, vi } from 'vitest';
import type { HostBridge } from '../../src/host/bridgeTypes';
import { SHOW_FALLBACK_MS, useReadyShow } from '../../src/app/useReadyShow';
import { readDiagnostics } from '../../src/model/diagnostics';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  delete window.__PAPERLARK__;
  vi.useRealTimers();
});

function Shell() {
  useReadyShow();
  return <p>ready</p>;
}

it('shows the window once, two frames after the first render, and logs app:shown', async () => {
  localStorage.clear();
  const show = vi.fn(async () => {});
  window.__PAPERLARK__ = { window: { show } } as unknown as HostBridge;
  const frames: FrameRequestCallback[] = [];
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => frames.push(cb));
  vi.useFakeTimers();
  const root = createRoot(document.createElement('div'));
  act(() => root.render(<Shell />));

  frames.shift()!(0);
  await vi.advanceTimersByTimeAsync(50);
  expect(show).not.toHaveBeenCalled();
  frames.shift()!(16);
  await vi.waitFor(() => expect(show).toHaveBeenCalledTimes(1));
  expect(show).toHaveBeenCalledWith('main');

  // A second mount and the fallback timer find the window already shown.
  const again = createRoot(document.createElement('div'));
  act(() => again.render(<Shell />));
  await vi.advanceTimersByTimeAsync(SHOW_FALLBACK_MS);
  frames.splice(0).forEach((cb) => cb(32));
  frames.splice(0).forEach((cb) => cb(48));
  expect(show).toHaveBeenCalledTimes(1);
  await vi.waitFor(() => expect(readDiagnostics().some((e) => e.kind === 'perf' && e.msg === 'app:shown')).toBe(true));
  act(() => root.unmount());
  act(() => again.unmount());
});

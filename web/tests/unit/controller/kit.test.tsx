import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { classifyViewport, MenuButton, MenuItem } from '../../../src/shell/kit/controls';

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
    key(window, { key: 'v', altKey: true });
    key(window, { key: 'Escape' });
    expect(panel()).toBeNull();
  });

  it('classifies preview widths', () => {
    expect([390, 520, 521, 820, 821].map(classifyViewport)).toEqual(['Mobile', 'Mobile', 'Tablet', 'Tablet', 'Desktop']);
  });
});

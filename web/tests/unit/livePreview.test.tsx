import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { sendPageEvent } from '../../src/model/pageEvents';
import LivePreviewPane from '../../src/renderers/web/LivePreviewPane';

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

it('says what is missing, refuses to frame the interface, and frames anything else anew on each reload', () => {
  act(() => root.render(<LivePreviewPane doc={{}} />));
  expect(container.querySelector('h2')?.textContent).toBe('Preview unavailable');
  expect(container.textContent).toContain('This tab is missing its web session metadata.');

  act(() => root.render(<LivePreviewPane doc={{ web: { kind: 'url', url: `${window.location.origin}/index.html` } }} />));
  expect(container.querySelector('h2')?.textContent).toBe('Paperlark cannot frame itself');
  expect(container.querySelector('iframe')).toBeNull();

  act(() => root.render(<LivePreviewPane doc={{ web: { kind: 'url', url: 'http://127.0.0.1:9/app' } }} />));
  const frame = container.querySelector('iframe')!;
  expect([frame.title, frame.getAttribute('src'), frame.getAttribute('sandbox')]).toEqual([
    'Live URL preview',
    'http://127.0.0.1:9/app',
    'allow-scripts allow-same-origin allow-forms allow-popups',
  ]);
  expect(container.querySelector('[aria-label="Open DevTools"]')?.textContent).toBe('devtools');
  act(() => {
    sendPageEvent('paperlark:web-reload');
  });
  expect(container.querySelector('iframe')).not.toBe(frame);
});

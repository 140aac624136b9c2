/// Page events: messages between parts of the interface, dispatched on the window.

export interface PageEvents {
  'paperlark:toggle-sidebar': undefined;
  'paperlark:undo': undefined;
  'paperlark:redo': undefined;
  'paperlark:html-select-all': undefined;
  'paperlark:html-reload': undefined;
  'paperlark:web-reload': undefined;
  'paperlark:html-toggle-source': undefined;
  'paperlark:find-step': { dir: 1 | -1 };
  'paperlark:open-find': undefined;
  'paperlark:open-replace': undefined;
  'paperlark:open-url-tab': string | { url: string; background?: boolean };
  /** The page is about to be printed: views that build parts on approach build them all now. */
  'paperlark:before-print': undefined;
}

/** Dispatches a page event on the window; returns false when a listener cancelled it. */
export function sendPageEvent<K extends keyof PageEvents>(
  name: K,
  ...detail: PageEvents[K] extends undefined ? [] : [PageEvents[K]]
): boolean {
  const event = new CustomEvent(name, { detail: detail[0], cancelable: name === 'paperlark:html-select-all' });
  return window.dispatchEvent(event);
}

export function onPageEvent<K extends keyof PageEvents>(
  name: K,
  handler: (detail: PageEvents[K], event: CustomEvent<PageEvents[K]>) => void,
): () => void {
  const listener = (event: Event) => {
    const custom = event as CustomEvent<PageEvents[K]>;
    handler(custom.detail, custom);
  };
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}

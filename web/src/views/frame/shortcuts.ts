/// Global shortcuts as one table of entries, tried in order. The table loads just after the
/// interface has painted (see wireShortcuts); nothing in it is needed for the first paint.
import { openDevtools } from '../../host';
import { sendPageEvent } from '../../model/pageEvents';
import { cycleIndex, digitIndex } from '../../model/rules';
import { activateIndex, activeDoc, openFromClipboard, printDoc, saveDoc, toggleDistractionFree, type ActionContext } from './actions';
import type { DocRecord } from '../../model/controller/DocumentController';
import { isTextTarget } from './logic';

interface ShortcutEntry {
  /** Whether the key event is this shortcut (and its condition holds). */
  test: (e: KeyboardEvent, ctx: ActionContext, doc: DocRecord | null) => boolean;
  run: (ctx: ActionContext, doc: DocRecord | null, e: KeyboardEvent) => void;
}

const ctrl = (e: KeyboardEvent) => e.ctrlKey || e.metaKey;
const key = (e: KeyboardEvent) => e.key.toLowerCase();
const plainCtrl = (e: KeyboardEvent, k: string) => ctrl(e) && !e.shiftKey && !e.altKey && key(e) === k;

/** The global shortcuts, tried in order; the first that matches handles the key. */
export const SHORTCUTS: ShortcutEntry[] = [
  {
    test: (e, _c, d) => !!d && (e.key === 'F5' || (ctrl(e) && !e.altKey && key(e) === 'r')),
    run: (c, d) => {
      if (d!.format === 'html') sendPageEvent('paperlark:html-reload');
      else if (d!.format === 'web') sendPageEvent('paperlark:web-reload');
      else void c.controller.reload(d!.path);
    },
  },
  {
    test: (e) => e.key === 'F12' && !ctrl(e) && !e.shiftKey && !e.altKey,
    run: (_c, d) => (d?.format === 'html' ? sendPageEvent('paperlark:html-toggle-source') : void openDevtools()),
  },
  { test: (e) => e.key === 'F3' && !ctrl(e) && !e.altKey, run: (_c, _d, e) => sendPageEvent('paperlark:find-step', { dir: e.shiftKey ? -1 : 1 }) },
  {
    test: (e) => e.altKey && !ctrl(e) && key(e) === 'z' && !isTextTarget(e.target),
    run: (c) => c.updateSettings({ wordWrap: !c.settings.wordWrap }),
  },
  { test: (e) => e.key === '?' && !e.altKey && !ctrl(e) && !isTextTarget(e.target), run: (c) => c.frame.openModal('help') },
  { test: (e) => ctrl(e) && !e.altKey && key(e) === 'v' && !isTextTarget(e.target), run: (c) => openFromClipboard(c.controller) },
  {
    test: (e, c) => ctrl(e) && e.key === 'Tab' && c.controller.getState().docs.length >= 2,
    run: (c, _d, e) => {
      const { docs, activePath } = c.controller.getState();
      activateIndex(c.controller, cycleIndex(docs.length, docs.findIndex((d) => d.path === activePath), e.shiftKey ? -1 : 1));
    },
  },
  { test: (e) => ctrl(e) && e.shiftKey && !e.altKey && key(e) === 't', run: (c) => void c.controller.reopenLastClosed() },
  {
    test: (e) => ctrl(e) && !e.shiftKey && !e.altKey && /^Digit[1-9]$/.test(e.code),
    run: (c, _d, e) => activateIndex(c.controller, digitIndex(c.controller.getState().docs.length, Number(e.code.slice(5)))),
  },
  { test: (e) => plainCtrl(e, 'e'), run: () => sendPageEvent('paperlark:toggle-sidebar') },
  { test: (e) => plainCtrl(e, 'n'), run: (c) => void c.controller.newDocument() },
  { test: (e) => plainCtrl(e, 'o'), run: (c) => void c.controller.onOpenDialog() },
  { test: (e) => ctrl(e) && e.shiftKey && !e.altKey && key(e) === 'p', run: (c) => c.frame.toggleModal('palette') },
  { test: (e) => ctrl(e) && e.shiftKey && !e.altKey && key(e) === 'f', run: (c) => toggleDistractionFree(c.frame) },
  {
    test: (e, _c, d) => !!d && ctrl(e) && !e.shiftKey && !e.altKey && e.code === 'Digit0',
    run: (c) => c.updateSettings({ fontSizePx: 16, sourceFontSizePx: 12 }),
  },
  { test: (e, _c, d) => !!d && ctrl(e) && !e.altKey && /^[fgh]$/.test(key(e)), run: (_c, _d, e) => sendPageEvent(key(e) === 'h' ? 'paperlark:open-replace' : 'paperlark:open-find') },
  { test: (e, _c, d) => !!d && plainCtrl(e, 'w'), run: (c, d) => c.controller.requestClose(d!.path) },
  { test: (e, _c, d) => !!d && plainCtrl(e, 'p'), run: (c, d) => printDoc(c, d) },
  { test: (e, _c, d) => !!d && ctrl(e) && e.shiftKey && !e.altKey && key(e) === 's', run: (c, d) => void c.controller.onSaveAs(d!) },
  { test: (e, _c, d) => !!d && plainCtrl(e, 's'), run: (c, d) => saveDoc(c, d) },
];

/** Runs the first shortcut that matches; returns whether the key was handled. */
export function handleShortcut(event: KeyboardEvent, ctx: ActionContext): boolean {
  const doc = activeDoc(ctx.controller);
  for (const entry of SHORTCUTS) {
    if (!entry.test(event, ctx, doc)) continue;
    event.preventDefault();
    entry.run(ctx, doc, event);
    return true;
  }
  if (event.key === 'Escape' && ctx.frame.getState().distractionFree && ctx.frame.getState().modal === null) {
    ctx.frame.set({ distractionFree: false });
    return true;
  }
  return false;
}

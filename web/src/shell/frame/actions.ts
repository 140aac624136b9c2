/// Palette commands and global shortcuts as one table of entries. Features that this build does
/// not have yet (saving, printing, find, export, opening from the clipboard) say so when used.
import type { Settings } from '../../settings/settings';
import { THEMES } from '../../settings/themes';
import { openDevtools } from '../commands';
import type { ViewMode } from '../document';
import { sendPageEvent } from '../events';
import { notify } from '../toast';
import type { DocRecord, DocumentController } from '../controller/DocumentController';
import { cycleIndex, digitIndex, isTextLike, recentLabel } from '../controller/rules';
import type { FrameStore } from './frameStore';
import { isTextTarget, type PaletteItem } from './logic';

export interface ActionContext {
  controller: DocumentController;
  frame: FrameStore;
  settings: Settings;
  updateSettings: (partial: Partial<Settings>) => void;
}

export const NOT_BUILT: Record<'save' | 'saveAs' | 'print' | 'find' | 'export' | 'clipboardOpen' | 'copyRendered', string> = {
  save: 'Saving is not available in this build of Paperlark yet.',
  saveAs: 'Save As is not available in this build of Paperlark yet.',
  print: 'Printing is not available in this build of Paperlark yet.',
  find: 'Find is not available in this build of Paperlark yet.',
  export: 'Exporting is not available in this build of Paperlark yet.',
  clipboardOpen: 'Opening from the clipboard is not available in this build of Paperlark yet.',
  copyRendered: 'Copying rendered Markdown is not available in this build of Paperlark yet.',
};

export function activeDoc(controller: DocumentController): DocRecord | null {
  const { docs, activePath } = controller.getState();
  return docs.find((d) => d.path === activePath) ?? null;
}

const isMarkdown = (doc: DocRecord) => doc.format === 'md' || doc.format === 'mdx' || doc.format === 'unknown';

export const notBuilt = (key: keyof typeof NOT_BUILT) => () => notify(NOT_BUILT[key], 'info');

export function toggleDistractionFree(frame: FrameStore): void {
  const on = !frame.getState().distractionFree;
  frame.set({ distractionFree: on });
  if (on) notify('Distraction-free — press Esc or Ctrl+Shift+F to exit', 'info');
}

export function activateIndex(controller: DocumentController, index: number | null): void {
  if (index === null) return;
  const doc = controller.getState().docs[index];
  if (doc) controller.activate(doc.path);
}

interface CommandEntry {
  id: string;
  label: (ctx: ActionContext, doc: DocRecord | null) => string;
  hint?: string;
  /** Present in the palette only when this holds. */
  when?: (doc: DocRecord | null) => boolean;
  run: (ctx: ActionContext, doc: DocRecord | null) => void;
}

const fixed = (text: string) => () => text;
const setView = (mode: ViewMode) => (ctx: ActionContext) => ctx.controller.setView(mode);

/** The palette's commands, in the order they are listed. */
export const COMMANDS: CommandEntry[] = [
  { id: 'new', label: fixed('New text document'), hint: 'Ctrl+N', run: (c) => void c.controller.newDocument() },
  { id: 'open', label: fixed('Open file…'), hint: 'Ctrl+O', run: (c) => void c.controller.onOpenDialog() },
  { id: 'open-url', label: fixed('Open URL…'), hint: 'web', run: (c) => c.frame.openModal('url') },
  { id: 'reopen', label: fixed('Reopen closed tab'), hint: 'Ctrl+Shift+T', run: (c) => void c.controller.reopenLastClosed() },
  { id: 'settings', label: fixed('Settings'), run: (c) => c.frame.openModal('settings') },
  { id: 'help', label: fixed('Keyboard shortcuts'), hint: '?', run: (c) => c.frame.openModal('help') },
  {
    id: 'contrast',
    label: (c) => (c.settings.contrast === 'high' ? 'Contrast: Normal' : 'Contrast: High'),
    hint: 'typography',
    run: (c) => c.updateSettings({ contrast: c.settings.contrast === 'high' ? 'normal' : 'high' }),
  },
  {
    id: 'wrap',
    label: (c) => (c.settings.wordWrap ? 'Word wrap: Off' : 'Word wrap: On'),
    hint: 'editor',
    run: (c) => c.updateSettings({ wordWrap: !c.settings.wordWrap }),
  },
  ...THEMES.map<CommandEntry>((theme) => ({
    id: `theme:${theme.id}`,
    label: fixed(`Theme: ${theme.name}`),
    hint: 'theme',
    run: (c) => c.updateSettings({ themeId: theme.id }),
  })),
  {
    id: 'copy',
    label: fixed('Copy document contents'),
    hint: 'clipboard',
    when: (d) => !!d && isTextLike(d.format),
    run: (c, d) => {
      if (!d) return;
      navigator.clipboard
        ?.writeText(c.controller.currentText(d))
        .then(() => notify('Copied document contents', 'success'))
        .catch(() => notify('Couldn’t copy to the clipboard', 'error'));
    },
  },
  { id: 'copy-rendered', label: fixed('Copy rendered Markdown (for sharing)'), hint: 'clipboard', when: (d) => !!d && isMarkdown(d), run: notBuilt('copyRendered') },
  {
    id: 'duplicate',
    label: fixed('Duplicate as draft'),
    hint: 'new copy',
    when: (d) => !!d && isTextLike(d.format),
    run: (c, d) => d && void c.controller.duplicateAsDraft(c.controller.currentText(d)),
  },
  { id: 'export-html', label: fixed('Export as HTML…'), hint: 'markdown', when: (d) => !!d && isMarkdown(d), run: notBuilt('export') },
  { id: 'export-text', label: fixed('Export as plain text…'), hint: 'markdown', when: (d) => !!d && isMarkdown(d), run: notBuilt('export') },
  {
    id: 'save',
    label: fixed('Save'),
    hint: 'Ctrl+S',
    when: (d) => !!d && d.format !== 'web' && d.format !== 'pdf',
    run: (c, d) => (d && c.frame.wordMenuFor(d.path) ? c.frame.wordMenuFor(d.path)!.save() : notBuilt('save')()),
  },
  { id: 'save-as', label: fixed('Save As…'), hint: 'Ctrl+Shift+S', when: (d) => !!d && d.format !== 'web', run: notBuilt('saveAs') },
  {
    id: 'print',
    label: fixed('Print'),
    hint: 'Ctrl+P',
    when: (d) => !!d && d.format !== 'web',
    run: (c, d) => (d && c.frame.wordMenuFor(d.path) ? c.frame.wordMenuFor(d.path)!.print() : notBuilt('print')()),
  },
  { id: 'view-interactive', label: fixed('View: Interactive'), when: (d) => d?.format === 'html', run: setView('interactive') },
  { id: 'view-safe', label: fixed('View: Safe'), when: (d) => d?.format === 'html', run: setView('preview') },
  { id: 'view-preview', label: fixed('View: Preview'), when: (d) => !!d && isMarkdown(d), run: setView('preview') },
  { id: 'view-source', label: fixed('View: Source'), when: (d) => !!d && isMarkdown(d), run: setView('source') },
];

/** Palette items: open tabs, recent entries, then the commands that apply. */
export function paletteItems(ctx: ActionContext): PaletteItem[] {
  const { controller } = ctx;
  const state = controller.getState();
  const doc = activeDoc(controller);
  const items: PaletteItem[] = state.docs.map((d) => ({
    id: `tab:${d.path}`,
    label: controller.titleFor(d),
    hint: 'open tab',
    run: () => controller.activate(d.path),
  }));
  for (const entry of state.recent) {
    items.push({ id: `recent:${entry.token}`, label: recentLabel(entry.displayName), hint: 'recent', run: () => void controller.openRecent(entry) });
  }
  for (const command of COMMANDS) {
    if (command.when && !command.when(doc)) continue;
    items.push({ id: command.id, label: command.label(ctx, doc), hint: command.hint, run: () => command.run(ctx, doc) });
  }
  return items;
}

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
  { test: (e) => e.key === 'F3' && !ctrl(e) && !e.altKey, run: notBuilt('find') },
  {
    test: (e) => e.altKey && !ctrl(e) && key(e) === 'z' && !isTextTarget(e.target),
    run: (c) => c.updateSettings({ wordWrap: !c.settings.wordWrap }),
  },
  { test: (e) => e.key === '?' && !e.altKey && !ctrl(e) && !isTextTarget(e.target), run: (c) => c.frame.openModal('help') },
  { test: (e) => ctrl(e) && !e.altKey && key(e) === 'v' && !isTextTarget(e.target), run: notBuilt('clipboardOpen') },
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
  { test: (e, _c, d) => !!d && ctrl(e) && !e.altKey && (key(e) === 'f' || key(e) === 'g' || key(e) === 'h'), run: notBuilt('find') },
  { test: (e, _c, d) => !!d && plainCtrl(e, 'w'), run: (c, d) => c.controller.requestClose(d!.path) },
  {
    test: (e, _c, d) => !!d && plainCtrl(e, 'p'),
    run: (c, d) => {
      const word = c.frame.wordMenuFor(d!.path);
      if (word) word.print();
      else notBuilt('print')();
    },
  },
  { test: (e, _c, d) => !!d && ctrl(e) && e.shiftKey && !e.altKey && key(e) === 's', run: notBuilt('saveAs') },
  {
    test: (e, _c, d) => !!d && plainCtrl(e, 's'),
    run: (c, d) => {
      const word = c.frame.wordMenuFor(d!.path);
      if (word) word.save();
      else notBuilt('save')();
    },
  },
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

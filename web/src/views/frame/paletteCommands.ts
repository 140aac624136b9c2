/// The palette's entries: open tabs, recent documents and the commands, as one table.
import { THEMES } from '../../model/settings/themes';
import type { ViewMode } from '../../model/document';
import type { DocRecord } from '../../model/controller/DocumentController';
import { isTextLike, recentLabel } from '../../model/rules';
import { activeDoc, printDoc, saveDoc, type ActionContext } from './actions';
import type { PaletteItem } from './logic';

const isMarkdown = (doc: DocRecord) => doc.format === 'md' || doc.format === 'mdx' || doc.format === 'unknown';

export interface CommandEntry {
  id: string;
  label: (ctx: ActionContext, doc: DocRecord | null) => string;
  hint?: string;
  /** Present in the palette only when this holds. */
  when?: (doc: DocRecord | null) => boolean;
  run: (ctx: ActionContext, doc: DocRecord | null) => void;
}

const fixed = (text: string) => () => text;
const text = (run: (m: typeof import('./textCommands'), c: ActionContext, d: DocRecord) => unknown) => (c: ActionContext, d: DocRecord | null) =>
  d && void import('./textCommands').then((m) => run(m, c, d));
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
    run: text((m, c, d) => m.copyContents(c.controller, d)),
  },
  { id: 'copy-rendered', label: fixed('Copy rendered Markdown (for sharing)'), hint: 'clipboard', when: (d) => !!d && isMarkdown(d), run: text((m, c, d) => m.copyRendered(c.controller, d)) },
  {
    id: 'duplicate',
    label: fixed('Duplicate as draft'),
    hint: 'new copy',
    when: (d) => !!d && isTextLike(d.format),
    run: (c, d) => d && void c.controller.duplicateAsDraft(c.controller.currentText(d)),
  },
  { id: 'export-html', label: fixed('Export as HTML…'), hint: 'markdown', when: (d) => !!d && isMarkdown(d), run: text((m, c, d) => m.exportMarkdown(c.controller, d, 'html')) },
  { id: 'export-text', label: fixed('Export as plain text…'), hint: 'markdown', when: (d) => !!d && isMarkdown(d), run: text((m, c, d) => m.exportMarkdown(c.controller, d, 'txt')) },
  {
    id: 'save',
    label: fixed('Save'),
    hint: 'Ctrl+S',
    when: (d) => !!d && d.format !== 'web' && d.format !== 'pdf',
    run: (c, d) => saveDoc(c, d),
  },
  { id: 'save-as', label: fixed('Save As…'), hint: 'Ctrl+Shift+S', when: (d) => !!d && d.format !== 'web', run: (c, d) => d && void c.controller.onSaveAs(d) },
  {
    id: 'print',
    label: fixed('Print'),
    hint: 'Ctrl+P',
    when: (d) => !!d && d.format !== 'web' && d.format !== 'unknown',
    run: printDoc,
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
  for (const entry of state.recents) {
    items.push({ id: `recent:${entry.token}`, label: recentLabel(entry.displayName), hint: 'recent', run: () => void controller.openRecent(entry) });
  }
  for (const command of COMMANDS) {
    if (command.when && !command.when(doc)) continue;
    items.push({ id: command.id, label: command.label(ctx, doc), hint: command.hint, run: () => command.run(ctx, doc) });
  }
  return items;
}


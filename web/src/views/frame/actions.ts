/// The actions the menus, the palette and the shortcut table share (the table itself is in
/// shortcuts.ts, the palette's in paletteCommands). Features that this build does not have yet say
/// so when used.
import type { Settings } from '../../model/settings/settings';
import { notify } from '../../model/toasts';
import type { DocRecord, DocumentController } from '../../model/controller/DocumentController';
import type { FrameStore } from './frameStore';

export interface ActionContext {
  controller: DocumentController;
  frame: FrameStore;
  settings: Settings;
  updateSettings: (partial: Partial<Settings>) => void;
}

const notYet = (what: string) => `${what} is not available in this build of Paperlark yet.`;

export const NOT_BUILT: Record<'save' | 'saveAs', string> = {
  save: notYet('Saving'),
  saveAs: notYet('Save As'),
};

export function activeDoc(controller: DocumentController): DocRecord | null {
  const { docs, activePath } = controller.getState();
  return docs.find((d) => d.path === activePath) ?? null;
}

/** Opens what the clipboard holds; the code loads on first use. */
export const openFromClipboard = (controller: DocumentController) => void import('./clipboardCommand').then((m) => m.openFromClipboard(controller));

/** Print for the menus, the palette and Ctrl+P: Word documents through their pane. */
export function printDoc(ctx: ActionContext, doc: DocRecord | null): void {
  const word = doc && ctx.frame.wordMenuFor(doc.path);
  if (word) word.print();
  else if (doc) void ctx.controller.onPrint(doc);
}

/** Save for the menus, the palette and Ctrl+S: Word documents through their pane. */
export function saveDoc(ctx: ActionContext, doc: DocRecord | null): void {
  const word = doc && ctx.frame.wordMenuFor(doc.path);
  if (word) word.save();
  else if (doc) void ctx.controller.onSave(doc);
}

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

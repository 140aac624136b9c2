/// Frame state for the page's lifetime: the open modal, distraction-free mode, the sidebar
/// collapse and the drag-over flag.
import { createContext, useContext, useSyncExternalStore } from 'react';
import type { DocumentController } from '../../model/controller/DocumentController';

export type FrameModal = 'settings' | 'palette' | 'help' | 'url' | null;

/** The menu actions the active Word pane registers. */
export interface WordMenuApi {
  save: () => void;
  print: () => void;
  pageSetup: () => void;
  format: (kind: 'bold' | 'italic' | 'underline' | 'strikethrough' | 'superscript' | 'subscript' | 'clearFormatting' | 'insertLink') => void;
  insertTable: (rows: number, columns: number) => void;
  insertImage: () => void;
  insertPageBreak: () => void;
  insertTOC: () => void;
}

export interface FrameState {
  modal: FrameModal;
  /** The Word menu API and the path of the pane that registered it. */
  wordMenu: { path: string; api: WordMenuApi } | null;
  distractionFree: boolean;
  sidebarCollapsed: boolean;
  dragging: boolean;
}

export class FrameStore {
  private state: FrameState = { modal: null, wordMenu: null, distractionFree: false, sidebarCollapsed: false, dragging: false };
  private readonly listeners = new Set<() => void>();

  getState = (): FrameState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  set(partial: Partial<FrameState>): void {
    const next = { ...this.state, ...partial };
    if ((Object.keys(partial) as Array<keyof FrameState>).every((k) => next[k] === this.state[k])) return;
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }

  openModal = (modal: FrameModal): void => this.set({ modal });
  closeModal = (): void => this.set({ modal: null });
  /** Registration callback handed to the active Word pane; null withdraws it. */
  registerWordMenu = (path: string, api: WordMenuApi | null): void => {
    if (api) this.set({ wordMenu: { path, api } });
    else if (this.state.wordMenu?.path === path) this.set({ wordMenu: null });
  };

  /** The Word menu API of the active tab, if its pane registered one. */
  wordMenuFor(activePath: string | null): WordMenuApi | null {
    const menu = this.state.wordMenu;
    return menu && menu.path === activePath ? menu.api : null;
  }

  toggleModal = (modal: Exclude<FrameModal, null>): void => this.set({ modal: this.state.modal === modal ? null : modal });
}

export function useFrameState<T>(frame: FrameStore, select: (state: FrameState) => T): T {
  return useSyncExternalStore(frame.subscribe, () => select(frame.getState()));
}

export interface FrameContextValue {
  controller: DocumentController;
  frame: FrameStore;
}

export const FrameContext = createContext<FrameContextValue | null>(null);

export function useFrame(): FrameContextValue {
  const value = useContext(FrameContext);
  if (!value) throw new Error('useFrame must be used within FrameContext');
  return value;
}

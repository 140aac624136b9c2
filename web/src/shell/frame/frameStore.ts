/// Frame state for the page's lifetime: the open modal, distraction-free mode, the sidebar
/// collapse and the drag-over flag.
import { createContext, useContext, useSyncExternalStore } from 'react';
import type { DocumentController } from '../controller/DocumentController';

export type FrameModal = 'settings' | 'palette' | 'help' | 'url' | null;

export interface FrameState {
  modal: FrameModal;
  distractionFree: boolean;
  sidebarCollapsed: boolean;
  dragging: boolean;
}

export class FrameStore {
  private state: FrameState = { modal: null, distractionFree: false, sidebarCollapsed: false, dragging: false };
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

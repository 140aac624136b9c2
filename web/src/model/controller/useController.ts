/// React access to the document controller: one instance per application, state slices by selector.
import { createContext, useContext, useSyncExternalStore } from 'react';
import type { ControllerState, DocumentController } from './DocumentController';

export const ControllerContext = createContext<DocumentController | null>(null);

export function useController(): DocumentController {
  const controller = useContext(ControllerContext);
  if (!controller) throw new Error('useController must be used within ControllerContext');
  return controller;
}

/** A slice of the controller's state; the component re-renders only when the slice changes. */
export function useControllerState<T>(controller: DocumentController, select: (state: ControllerState) => T): T {
  return useSyncExternalStore(controller.subscribe, () => select(controller.getState()));
}

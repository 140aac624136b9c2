/** The object the desktop host injects into the top frame before any page script runs. */
export interface HostCloseEvent {
  preventDefault(): void;
}

export interface HostWindow {
  show(label?: string): Promise<void> | void;
  focus(): Promise<void> | void;
  minimize(): Promise<void> | void;
  toggleMaximize(): Promise<void> | void;
  isMaximized(): Promise<boolean>;
  close(): Promise<void> | void;
  onCloseRequested(handler: (event: HostCloseEvent) => void): Promise<() => void> | (() => void);
  destroy(): Promise<void> | void;
  startDragging(): Promise<void> | void;
}

export interface HostBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (payload: unknown) => void): Promise<() => void>;
  window: HostWindow;
  streamUrl(token: string): string;
}

declare global {
  interface Window {
    __PAPERLARK__?: HostBridge;
  }
}

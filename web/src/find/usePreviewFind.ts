/// A find provider for content that runs inside a frame and answers by messages. Each request
/// waits for the renderer to pass the frame's answer to `resolveFindResult`; without an answer
/// within 1.5 s it settles as "nothing found" and a late answer is ignored.
import { useCallback, useEffect, useRef } from 'react';
import { EMPTY_RESULT, type FindOptions, type FindResult, type ProviderKind, type SearchProvider } from './types';

export const FRAME_FIND_TIMEOUT_MS = 1500;

export interface FrameFindProtocol {
  query(frame: HTMLIFrameElement, session: string, requestId: number, query: string, options: FindOptions): void;
  step(frame: HTMLIFrameElement, session: string, requestId: number, dir: 1 | -1): void;
  clear(frame: HTMLIFrameElement, session: string): void;
}

export interface PreviewFindInput {
  frame: HTMLIFrameElement | null;
  session: string;
  enabled: boolean;
  kind: ProviderKind;
  protocol: FrameFindProtocol;
  registerSearchProvider?: (provider: SearchProvider | null) => void;
}

export function usePreviewFind({ frame, session, enabled, kind, protocol, registerSearchProvider }: PreviewFindInput): {
  resolveFindResult: (requestId: number, result: FindResult) => void;
} {
  const pending = useRef(new Map<number, (result: FindResult) => void>());
  const counter = useRef(0);
  const live = useRef({ frame, session, protocol });
  live.current = { frame, session, protocol };

  const resolveFindResult = useCallback((requestId: number, result: FindResult) => {
    const settle = pending.current.get(requestId);
    if (!settle) return;
    pending.current.delete(requestId);
    settle(result);
  }, []);

  useEffect(() => {
    if (!enabled || !registerSearchProvider) return;
    const request = (send: (frame: HTMLIFrameElement, session: string, id: number) => void): Promise<FindResult> => {
      const { frame: element, session: id } = live.current;
      if (!element) return Promise.resolve(EMPTY_RESULT);
      const requestId = ++counter.current;
      return new Promise<FindResult>((resolve) => {
        const timer = window.setTimeout(() => {
          pending.current.delete(requestId);
          resolve(EMPTY_RESULT);
        }, FRAME_FIND_TIMEOUT_MS);
        pending.current.set(requestId, (result) => {
          window.clearTimeout(timer);
          resolve(result);
        });
        send(element, id, requestId);
      });
    };
    const clear = () => {
      const { frame: element, session: id, protocol: p } = live.current;
      if (element) p.clear(element, id);
    };
    const provider: SearchProvider = {
      kind,
      canReplace: false,
      supportsMatchCase: true,
      supportsWholeWord: true,
      find(query, options) {
        if (!query) {
          clear();
          return EMPTY_RESULT;
        }
        return request((element, id, requestId) => live.current.protocol.query(element, id, requestId, query, options));
      },
      next: () => request((element, id, requestId) => live.current.protocol.step(element, id, requestId, 1)),
      prev: () => request((element, id, requestId) => live.current.protocol.step(element, id, requestId, -1)),
      close: clear,
    };
    registerSearchProvider(provider);
    return () => {
      clear();
      registerSearchProvider(null);
    };
  }, [enabled, kind, registerSearchProvider]);

  return { resolveFindResult };
}

/// The frame's messages as the pane accepts them: from its own frame's window, with its session id
/// and with every field of the listed type; anything else is ignored.
import { MESSAGE_PREFIX } from './frameRuntime';

export type MdxFrameMessage =
  | { type: 'link'; href: string; newTab: boolean }
  | { type: 'runtime-error'; name: string; message: string; stack: string }
  | { type: 'find-open' }
  | { type: 'find-result'; requestId: number; count: number; activeIndex: number };

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isString = (v: unknown): v is string => typeof v === 'string';

export function readMdxMessage(event: MessageEvent, frameWindow: Window | null | undefined, sessionId: string): MdxFrameMessage | null {
  if (!frameWindow || event.source !== frameWindow) return null;
  const data = event.data as unknown;
  if (!data || typeof data !== 'object') return null;
  const record = data as Record<string, unknown>;
  if (record.sessionId !== sessionId || !isString(record.type) || !record.type.startsWith(MESSAGE_PREFIX)) return null;
  const type = record.type.slice(MESSAGE_PREFIX.length);
  switch (type) {
    case 'link':
      return isString(record.href) && typeof record.newTab === 'boolean' ? { type, href: record.href, newTab: record.newTab } : null;
    case 'runtime-error':
      return isString(record.name) && isString(record.message) && isString(record.stack) ? { type, name: record.name, message: record.message, stack: record.stack } : null;
    case 'find-open':
      return { type };
    case 'find-result':
      return isNumber(record.requestId) && isNumber(record.count) && isNumber(record.activeIndex)
        ? { type, requestId: record.requestId, count: record.count, activeIndex: record.activeIndex }
        : null;
    default:
      return null;
  }
}

/** Posts a message of the pane to its frame. */
export function postToFrame(frame: HTMLIFrameElement | null, sessionId: string, type: string, fields: Record<string, unknown> = {}): void {
  frame?.contentWindow?.postMessage({ ...fields, type: MESSAGE_PREFIX + type, sessionId }, '*');
}

/// The frame's messages as the view accepts them: from its own frame's window, with its session
/// id and with every field of the right type; anything else is ignored.
import { MESSAGE_PREFIX } from './runtime';

export interface ContextTarget {
  text: string;
  selectedText?: string;
  tagName: string;
  id: string;
  classNames: string[];
  href: string;
  src: string;
}

export type FrameMessage =
  | { type: 'link'; href: string; newTab: boolean }
  | { type: 'scroll'; y: number }
  | { type: 'zoom'; percent: number }
  | { type: 'find-open' }
  | { type: 'find-result'; requestId: number; count: number; activeIndex: number }
  | { type: 'context-target'; target: ContextTarget }
  | { type: 'inspect-menu'; target: ContextTarget; x: number; y: number };

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isString = (v: unknown): v is string => typeof v === 'string';
const optionalString = (v: unknown) => v === undefined || isString(v);

export function readTarget(data: Record<string, unknown>): ContextTarget | null {
  const { text, selectedText, tagName, id, classNames, href, src } = data;
  if (!isString(text) || !optionalString(selectedText) || !optionalString(tagName) || !optionalString(id) || !optionalString(href) || !optionalString(src)) return null;
  if (classNames !== undefined && !(Array.isArray(classNames) && classNames.every(isString))) return null;
  const target: ContextTarget = { text, tagName: tagName ?? '', id: id ?? '', classNames: (classNames as string[] | undefined) ?? [], href: href ?? '', src: src ?? '' };
  if (selectedText) target.selectedText = selectedText;
  return target;
}

/** The message, or null when it is not one of this view's frame. */
export function readFrameMessage(event: MessageEvent, frameWindow: Window | null | undefined, sessionId: string): FrameMessage | null {
  if (!frameWindow || event.source !== frameWindow) return null;
  const data = event.data as unknown;
  if (!data || typeof data !== 'object') return null;
  const record = data as Record<string, unknown>;
  if (record.sessionId !== sessionId || !isString(record.type) || !record.type.startsWith(MESSAGE_PREFIX)) return null;
  const type = record.type.slice(MESSAGE_PREFIX.length);
  switch (type) {
    case 'link':
      if (!isString(record.href) || (record.newTab !== undefined && typeof record.newTab !== 'boolean')) return null;
      return { type, href: record.href, newTab: record.newTab === true };
    case 'scroll':
      return isNumber(record.y) ? { type, y: record.y } : null;
    case 'zoom':
      return isNumber(record.percent) ? { type, percent: record.percent } : null;
    case 'find-open':
      return { type };
    case 'find-result':
      return isNumber(record.requestId) && isNumber(record.count) && isNumber(record.activeIndex)
        ? { type, requestId: record.requestId, count: record.count, activeIndex: record.activeIndex }
        : null;
    case 'context-target': {
      const target = readTarget(record);
      return target ? { type, target } : null;
    }
    case 'inspect-menu': {
      const target = readTarget(record);
      return target && isNumber(record.x) && isNumber(record.y) ? { type, target, x: record.x, y: record.y } : null;
    }
    default:
      return null;
  }
}

/** Posts a message of the view to its frame. */
export function postToFrame(frame: HTMLIFrameElement | null, sessionId: string, type: string, fields: Record<string, unknown> = {}): void {
  frame?.contentWindow?.postMessage({ ...fields, type: MESSAGE_PREFIX + type, sessionId }, '*');
}

/// Opening what the clipboard holds: files, a pasted image (written to a file by the host), an
/// address, a local path, or else text that becomes a draft.
import type { ClipboardContent } from '../host';
import { detectFormat } from './format';
import { normalizeUrl } from './rules';
import { errorText } from './text';

/** The local path a clipboard text names, or null: one line, optionally quoted, a `file:` URL
 *  or a drive, UNC or rooted path of a format the program opens. */
export function localPathFromText(raw: string): string | null {
  let text = raw.trim();
  if (text === '' || /[\r\n]/.test(text)) return null;
  const quote = text[0];
  if (text.length >= 2 && (quote === '"' || quote === "'" || quote === '`') && text.endsWith(quote!)) text = text.slice(1, -1);
  if (/^file:/i.test(text)) {
    const path = pathOfFileUrl(text);
    if (path === null) return null;
    text = path;
  }
  const drive = /^[a-z]:[\\/]./i.test(text);
  const unc = /^\\\\[^\\/]+\\[^\\/]+\\./.test(text);
  const rooted = /^\/./.test(text);
  if (!drive && !unc && !rooted) return null;
  return detectFormat(text) === 'unknown' ? null : text;
}

function pathOfFileUrl(text: string): string | null {
  let url: URL;
  let path: string;
  try {
    url = new URL(text);
    path = decodeURIComponent(url.pathname);
  } catch {
    return null;
  }
  if (/^\/[a-z]:\//i.test(path)) return path.slice(1).replace(/\//g, '\\');
  if (url.host) return `\\\\${url.host}${path.replace(/\//g, '\\')}`;
  return path;
}

export interface ClipboardTarget {
  open(path: string): Promise<unknown>;
  openLiveUrl(url: string): unknown;
  rememberUrl(url: string): void;
  grant(path: string): Promise<string | null>;
  draft(text: string, message: string): unknown;
  error(text: string): void;
  info(message: string): void;
}

/** Opens the clipboard's content as its kind asks. */
export async function openClipboardContent(content: ClipboardContent, to: ClipboardTarget): Promise<void> {
  switch (content.kind) {
    case 'files':
      for (const path of content.paths) await to.open(path);
      return;
    case 'image':
      await to.open(content.path);
      return;
    case 'empty':
      to.info('Nothing on the clipboard to open');
      return;
    case 'text': {
      // A path is tested first: the address rule would take "/home/a.md" for the host "home".
      const path = localPathFromText(content.text);
      const url = path === null ? normalizeUrl(content.text) : null;
      if (url) {
        to.rememberUrl(url);
        to.openLiveUrl(url);
      } else if (path === null) {
        to.draft(content.text, 'Pasted from clipboard');
      } else {
        let granted: string | null;
        try {
          granted = await to.grant(path);
        } catch (error) {
          to.error(errorText(error));
          return;
        }
        await to.open(granted ?? path);
      }
    }
  }
}

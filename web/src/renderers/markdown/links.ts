/// Links in the reading view: which are relative documents, and where a Ctrl+click goes.
import { grantRelativeFile, openExternal } from '../../host';
import { sendPageEvent } from '../../model/pageEvents';

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

export function isRelativeDocumentLink(href: string): boolean {
  const t = href.trim();
  if (t === '' || SCHEME.test(t)) return false;
  return !/^(?:\/|#|\?)/.test(t);
}

/**
 * Schemes that would run script or carry a document of their own if followed. Such a link keeps its
 * text but gets no address and is never followed, not even with Ctrl held.
 */
export function isActiveContentUrl(href: string): boolean {
  // Browsers ignore control characters and white space inside the scheme ("java\tscript:").
  // eslint-disable-next-line no-control-regex -- the control characters are what it removes
  const compact = href.replace(/[\u0000-\u0020\u007f]/g, '').toLowerCase();
  return /^(?:javascript|vbscript|data|file|blob):/.test(compact);
}

const LOCAL = /^(?:localhost|127\.0\.0\.1|\[::1\])(?::|\/|$)/i;
const HOST_LABELS = /^[a-z0-9-]+(?:\.[a-z0-9-]+)+$/i;

/** An http(s) address for typed text (bare domains get https, local hosts http); null when refused. */
export function normalizeWebAddress(text: string): string | null {
  const t = text.trim();
  if (t === '' || /\s/.test(t)) return null;
  const local = LOCAL.test(t);
  const hasScheme = SCHEME.test(t) && !local;
  if (!hasScheme && !(t.includes('/') || t.includes(':') || HOST_LABELS.test(t))) return null;
  const candidate = hasScheme ? t : local ? `http://${t}` : `https://${t}`;
  try {
    const url = new URL(candidate);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

export interface LinkContext {
  documentPath?: string | null;
  onOpenPath?: ((path: string) => void) | null;
}

/** Follows a link the user Ctrl+clicked in the reading view. Failures are silent. */
export async function followLink(href: string, context: LinkContext): Promise<void> {
  if (isActiveContentUrl(href)) return;
  try {
    if (isRelativeDocumentLink(href)) {
      if (context.documentPath && context.onOpenPath) {
        const path = await grantRelativeFile(context.documentPath, href, null);
        if (typeof path === 'string' && path !== '') context.onOpenPath(path);
      }
      return;
    }
    const address = normalizeWebAddress(href);
    if (address) sendPageEvent('paperlark:open-url-tab', address);
    else await openExternal(href);
  } catch {
    /* a link that cannot be followed does nothing */
  }
}

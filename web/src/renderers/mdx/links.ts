/// Where a link clicked in the MDX preview goes: web addresses to a web tab (or the desktop's
/// browser), relative paths to a tab of their own when the host grants them; nothing else.
import { grantRelativeFile } from '../../host';
import { logEvent } from '../../model/diagnostics';
import { detectFormat } from '../../model/format';
import { openAddress } from '../../model/openAddress';

export type OpenPath = (path: string, options?: { background?: boolean }) => void;

const WEB_ADDRESS = /^(?:[A-Za-z][A-Za-z0-9+.-]*:\/\/|\/\/)/;

/** The folder of a document: its path without the last component, or the path when it has none. */
export function documentFolder(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut >= 0 ? path.slice(0, cut) || path.slice(0, 1) : path;
}

/** A relative link as a file path: without its fragment or query, percent-escapes decoded. */
function linkedFile(href: string): string {
  const bare = href.replace(/[?#].*$/, '');
  try {
    return decodeURIComponent(bare);
  } catch {
    return bare;
  }
}

export async function followMdxLink(href: string, newTab: boolean, documentPath: string | null | undefined, onOpenPath: OpenPath | undefined): Promise<void> {
  if (href === '' || href.startsWith('#')) return;
  try {
    if (WEB_ADDRESS.test(href)) {
      await openAddress(href.startsWith('//') ? `https:${href}` : href, newTab);
      return;
    }
    const target = linkedFile(href);
    // Bounded by the document's own folder (the host takes the folder as the file that entered it).
    const path = documentPath && target ? await grantRelativeFile(documentPath, target, documentPath) : null;
    if (typeof path !== 'string' || path === '') {
      logEvent('mdx:link-blocked', href);
      return;
    }
    if (newTab || detectFormat(path) === 'mdx') onOpenPath?.(path, { background: true });
    else onOpenPath?.(path);
  } catch {
    logEvent('mdx:link-blocked', href);
  }
}

/// References inside a page: which ones name a file of the site, and their parts.

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/** A reference to a file beside the page: not empty, no scheme, not rooted, not a fragment or query. */
export function isRelativeReference(reference: string | null | undefined): reference is string {
  if (typeof reference !== 'string') return false;
  const value = reference.trim();
  if (!value || SCHEME.test(value)) return false;
  return !(value.startsWith('//') || value.startsWith('/') || value.startsWith('#') || value.startsWith('?'));
}

/** The reference cut at its first `?` or `#`. */
export function withoutQuery(reference: string): string {
  const cut = reference.search(/[?#]/);
  return cut < 0 ? reference : reference.slice(0, cut);
}

/** The folder part of a reference (up to its last `/`), empty when it has none. */
export function referenceFolder(reference: string): string {
  const path = withoutQuery(reference);
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}

/** The fragment of a reference (after its first `#`), or null when it has none or it is empty. */
export function referenceFragment(reference: string): string | null {
  const hash = reference.indexOf('#');
  if (hash < 0) return null;
  const fragment = reference.slice(hash + 1);
  return fragment ? fragment : null;
}

/// Module ids of a compiled MDX document: every file gets an https address on a fixed host under the
/// reserved `invalid` domain, so that imports resolve as URLs between them and can never name a
/// real place on the network.

export const MODULE_HOST = 'mdx.paperlark.invalid';
export const MODULE_BASE = `https://${MODULE_HOST}/`;

/** The id of the file at `path`: its segments, each URI-encoded, under the fixed base. */
export function syntheticModuleId(path: string): string {
  const trimmed = path.replace(/\\/g, '/').replace(/^\/+/, '');
  const named = trimmed === '' ? 'document.mdx' : trimmed;
  return MODULE_BASE + named.split('/').map(encodeURIComponent).join('/');
}

export function isSyntheticModuleId(specifier: string): boolean {
  return specifier.startsWith(MODULE_BASE);
}

/** The id an import asks for: the specifier when it is already an id, else it resolved against the parent id. */
export function resolveSyntheticModuleId(specifier: string, parentId: string): string {
  if (isSyntheticModuleId(specifier)) return specifier;
  return new URL(specifier, parentId).href;
}

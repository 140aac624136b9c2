/// What a file of an MDX document imports, and whether each import may be followed: found by a scan
/// of the source text, then checked in a fixed order, each refusal with its own kind and message.

export type MdxErrorKind =
  | 'bare-import'
  | 'remote-import'
  | 'absolute-path'
  | 'bad-specifier'
  | 'bad-extension'
  | 'escapes-root'
  | 'unreadable'
  | 'too-large'
  | 'syntax'
  | 'internal';

export interface MdxErrorRecord {
  kind: MdxErrorKind;
  message: string;
  line?: number;
  column?: number;
}

/** An error that carries its kind (and, when known, where in the file it is). */
export class MdxCompileError extends Error {
  constructor(
    readonly kind: MdxErrorKind,
    message: string,
    readonly line?: number,
    readonly column?: number,
  ) {
    super(message);
    this.name = 'MdxCompileError';
  }
}

export const MAX_SPECIFIER_LENGTH = 1024;
/** The largest imported file, in characters ("2 MB"). */
export const MAX_IMPORT_CHARS = 2_000_000;
export const IMPORT_EXTENSIONS = ['.mdx', '.md', '.js', '.jsx', '.ts', '.tsx'] as const;

// At the start of a line, after optional blanks: `import … from '…'`, `import('…'`, `import '…'`
// or `export … from '…'`. Bindings hold no quotes, backquotes or line breaks.
const IMPORT_FORMS =
  /^[ \t]*(?:(?:import|export)\b[^'"`\r\n]*?\bfrom[ \t]*(['"])([^'"\r\n]*?)\1|import[ \t]*\([ \t]*(['"])([^'"\r\n]*?)\3|import[ \t]*(['"])([^'"\r\n]*?)\5)/gm;

/** The import specifiers of a source text, in order of appearance. */
export function scanImports(source: string): string[] {
  const found: string[] = [];
  for (const match of source.matchAll(IMPORT_FORMS)) found.push(match[2] ?? match[4] ?? match[6] ?? '');
  return found;
}

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;
const quoted = (specifier: string) => `"${specifier}"`;

/**
 * What the compiler asks of the host: to grant a file linked from a granted one (inside the root
 * entry's folder), and the text of a granted file (null when it cannot be read).
 */
export interface ImportHost {
  grantRelativeFile(docPath: string, rel: string, rootPath?: string | null): Promise<unknown>;
  readGrantedText(path: string): Promise<string | null>;
}

export interface ResolvedImport {
  source: string;
  path: string;
}

/**
 * Checks the specifier on its own (everything before asking the host); throws the refusal. Only
 * `./` and plain relative paths that stay in the importing file's folder pass.
 */
export function checkSpecifier(specifier: unknown): string {
  if (typeof specifier !== 'string' || specifier === '') throw new MdxCompileError('bad-specifier', 'Empty import specifier.');
  if (specifier.length > MAX_SPECIFIER_LENGTH || specifier.includes('\0')) throw new MdxCompileError('bad-specifier', 'Invalid import specifier.');
  if (SCHEME.test(specifier)) throw new MdxCompileError('remote-import', `MDX cannot import ${quoted(specifier)} — remote imports are not allowed.`);
  if (!specifier.startsWith('.') && !specifier.startsWith('/')) {
    throw new MdxCompileError('bare-import', `MDX cannot import ${quoted(specifier)} — bare package imports are not allowed. Use a relative path inside the opened file's folder.`);
  }
  if (specifier.startsWith('/')) throw new MdxCompileError('absolute-path', `MDX cannot import ${quoted(specifier)} — absolute paths are not allowed.`);
  const segments = specifier.split('/').filter((segment) => segment !== '' && segment !== '.');
  if (segments.includes('..')) throw escapes(specifier);
  const normalised = segments.join('/').toLowerCase();
  if (!IMPORT_EXTENSIONS.some((extension) => normalised.endsWith(extension))) {
    throw new MdxCompileError('bad-extension', `MDX import ${quoted(specifier)} must end in one of ${IMPORT_EXTENSIONS.join(' ')}`);
  }
  return specifier;
}

const escapes = (specifier: string) => new MdxCompileError('escapes-root', `MDX import ${quoted(specifier)} is outside the opened file's folder.`);

/**
 * Resolves an import of the file at `importer` through the host: its text and its path, or the
 * refusal. `rootEntry` is the entry document: imports stay inside its folder.
 */
export async function resolveImport(specifier: unknown, importer: string, rootEntry: string, host: ImportHost): Promise<ResolvedImport> {
  const checked = checkSpecifier(specifier);
  const path = await host.grantRelativeFile(importer, checked, rootEntry);
  if (typeof path !== 'string' || path === '') throw escapes(checked);
  const source = await host.readGrantedText(path);
  if (typeof source !== 'string') throw new MdxCompileError('unreadable', `MDX could not read ${quoted(checked)}.`);
  if (source.length > MAX_IMPORT_CHARS) throw new MdxCompileError('too-large', `MDX import ${quoted(checked)} exceeds the 2 MB cap.`);
  return { source, path };
}

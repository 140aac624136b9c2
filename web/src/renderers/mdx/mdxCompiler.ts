/// Compiles an MDX document and the local files it imports into a map of module texts for the
/// preview frame: depth first, imports before their importer, MDX and Markdown files through the
/// MDX compiler, script files through Sucrase. Both compilers load on the first compile.
import { grantRelativeFile, readDocument } from '../../host';
import { MdxCompileError, resolveImport, scanImports, type ImportHost, type MdxErrorRecord } from './imports';
import { resolveSyntheticModuleId, syntheticModuleId } from './moduleIds';

export { resolveSyntheticModuleId, syntheticModuleId } from './moduleIds';

export interface CompiledModule {
  kind: 'mdx' | 'cjs';
  code: string;
}

export type ModuleMap = Record<string, CompiledModule>;

export type CompileResult = { ok: true; entryId: string; modules: ModuleMap } | { ok: false; error: MdxErrorRecord };

export interface CompileOptions {
  documentPath: string;
  /** The folder imports must stay in; the host bounds them by the entry document's own folder. */
  rootPath: string;
  /** The host's linked-file commands; the current host's unless given. */
  host?: ImportHost;
}

interface Compilers {
  mdx: typeof import('@mdx-js/mdx');
  sucrase: typeof import('sucrase');
  remarkPlugins: unknown[];
}

let compilers: Promise<Compilers> | null = null;

function loadCompilers(): Promise<Compilers> {
  compilers ??= Promise.all([import('@mdx-js/mdx'), import('sucrase'), import('remark-frontmatter'), import('remark-gfm'), import('remark-math')]).then(
    ([mdx, sucrase, frontmatter, gfm, math]) => ({ mdx, sucrase, remarkPlugins: [frontmatter.default, gfm.default, math.default] }),
  );
  compilers.catch(() => (compilers = null));
  return compilers;
}

const MDX_FILE = /\.mdx?$/i;
/** The line that gives an MDX module its loader: the module function's second argument. */
const REQUIRE_LINE = 'const __pkRequire = arguments[1];\n';

/** Whether `path` lies inside `folder`, component by component. */
function insideFolder(path: string, folder: string): boolean {
  const slash = (p: string) => p.replace(/\\/g, '/').replace(/\/+$/, '');
  const base = slash(folder);
  return base === '' || slash(path).startsWith(base + '/');
}

function baseName(path: string): string {
  return path.split(/[\\/]/).pop() || path;
}

async function compileFile(path: string, id: string, source: string, tools: Compilers): Promise<CompiledModule> {
  if (MDX_FILE.test(path)) {
    const output = await tools.mdx.compile(source, {
      outputFormat: 'function-body',
      development: false,
      baseUrl: id,
      remarkPlugins: tools.remarkPlugins as never,
    });
    return { kind: 'mdx', code: REQUIRE_LINE + String(output).split('await import(').join('__pkRequire(') };
  }
  const lower = path.toLowerCase();
  const transforms: Array<'imports' | 'jsx' | 'typescript'> = ['imports'];
  if (lower.endsWith('.jsx') || lower.endsWith('.tsx')) transforms.push('jsx');
  if (lower.endsWith('.ts') || lower.endsWith('.tsx')) transforms.push('typescript');
  try {
    const { code } = tools.sucrase.transform(source, {
      transforms,
      filePath: baseName(path),
      jsxRuntime: 'classic',
      jsxPragma: 'createElement',
      jsxFragmentPragma: 'Fragment',
      production: true,
      disableESTransforms: true,
    });
    return { kind: 'cjs', code };
  } catch (error) {
    const loc = (error as { loc?: { line?: unknown; column?: unknown } }).loc;
    const line = typeof loc?.line === 'number' ? loc.line : undefined;
    // As the message gives them.
    const column = typeof loc?.column === 'number' ? loc.column : undefined;
    throw new MdxCompileError('syntax', (error instanceof Error && error.message) || 'MDX script compile failed.', line, column);
  }
}

/** Any failure as an error record: a known kind kept, anything else `internal` with where it happened. */
export function toErrorRecord(error: unknown): MdxErrorRecord {
  if (error instanceof MdxCompileError) {
    const record: MdxErrorRecord = { kind: error.kind, message: error.message };
    if (error.line !== undefined) record.line = error.line;
    if (error.column !== undefined) record.column = error.column;
    return record;
  }
  const found = error as { message?: unknown; line?: unknown; column?: unknown } | null;
  const message = typeof found?.message === 'string' && found.message ? found.message : 'MDX compile failed.';
  const record: MdxErrorRecord = { kind: 'internal', message };
  if (typeof found?.line === 'number') record.line = found.line;
  if (typeof found?.column === 'number') record.column = found.column;
  return record;
}

/**
 * The current host's commands. Its linked-script command reads only .js and .cjs files (for HTML
 * pages), so an import, once granted, is read as the text document it is.
 */
const CURRENT_HOST: ImportHost = {
  grantRelativeFile,
  readGrantedText: (path) => readDocument(path).then(
    (record) => (typeof record?.content === 'string' ? record.content : null),
    () => null,
  ),
};

export async function compileMdx(source: string, { documentPath, rootPath, host }: CompileOptions): Promise<CompileResult> {
  const links: ImportHost = host ?? CURRENT_HOST;
  const modules: ModuleMap = {};
  const visited = new Set<string>();
  try {
    const tools = await loadCompilers();
    const visit = async (path: string, id: string, text: string): Promise<void> => {
      if (visited.has(id)) return;
      visited.add(id);
      const children: Array<{ path: string; id: string; source: string }> = [];
      const paths = new Set<string>();
      for (const specifier of scanImports(text)) {
        // The host takes the bounding folder as the file that entered it: the entry document, whose
        // folder is `rootPath`; what it grants is checked against that folder here as well.
        const found = await resolveImport(specifier, path, documentPath, links);
        if (!insideFolder(found.path, rootPath)) throw new MdxCompileError('escapes-root', `MDX import "${specifier}" is outside the opened file's folder.`);
        if (paths.has(found.path)) continue;
        paths.add(found.path);
        // The id the module asks for at run time: its specifier resolved against this module's id.
        children.push({ path: found.path, id: resolveSyntheticModuleId(specifier, id), source: found.source });
      }
      for (const child of children) await visit(child.path, child.id, child.source);
      modules[id] = await compileFile(path, id, text, tools);
    };
    const entryId = syntheticModuleId(documentPath);
    await visit(documentPath, entryId, source);
    return { ok: true, entryId, modules };
  } catch (error) {
    return { ok: false, error: toErrorRecord(error) };
  }
}

/// Inlining a page's local files: images, media, style sheets and the files their CSS refers to
/// become data addresses, so that the preview document needs nothing from disk once built. Every
/// read goes through the host, which refuses anything outside the site.
import { readRelativeAsset, readRelativeScript } from '../../host';
import { missingImagePicture } from './missingImage';
import { isRelativeReference, referenceFolder, withoutQuery } from './references';

export const ASSET_BUDGET = 250;

export interface InlineAsset {
  mime: string;
  base64: string;
}

/** Where the builders read local files from (the host in the program, files in tests). */
export interface AssetReader {
  asset(pagePath: string, reference: string, rootPath: string | null): Promise<InlineAsset | null>;
  script(pagePath: string, reference: string, rootPath: string | null): Promise<string | null>;
}

function asAsset(value: unknown): InlineAsset | null {
  if (!value || typeof value !== 'object') return null;
  const { mime, base64 } = value as Record<string, unknown>;
  return typeof mime === 'string' && typeof base64 === 'string' ? { mime, base64 } : null;
}

export const hostReader: AssetReader = {
  asset: async (page, reference, root) => asAsset(await readRelativeAsset(page, reference, root).catch(() => null)),
  script: async (page, reference, root) => {
    const text = await readRelativeScript(page, reference, root).catch(() => null);
    return typeof text === 'string' ? text : null;
  },
};

/** One build's reads: every kind of asset counts against the same budget. */
export class AssetBudget {
  private used = 0;
  constructor(
    readonly reader: AssetReader,
    readonly pagePath: string,
    readonly rootPath: string | null,
    private readonly limit = ASSET_BUDGET,
  ) {}

  get exhausted(): boolean {
    return this.used >= this.limit;
  }

  /** The asset, null when missing; undefined when the budget is spent (the reference stays). */
  async asset(reference: string): Promise<InlineAsset | null | undefined> {
    if (this.exhausted) return undefined;
    this.used += 1;
    return this.reader.asset(this.pagePath, reference, this.rootPath).catch(() => null);
  }

  async script(reference: string): Promise<string | null | undefined> {
    if (this.exhausted) return undefined;
    this.used += 1;
    return this.reader.script(this.pagePath, reference, this.rootPath).catch(() => null);
  }
}

export const dataAddress = (asset: InlineAsset): string => `data:${asset.mime};base64,${asset.base64}`;

function decodeUtf8(base64: string): string {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new TextDecoder('utf-8').decode(bytes);
}

const CSS_URL = /url\(\s*(['"]?)([^'")]*?)\1\s*\)/gi;
const CSS_IMPORT = /@import\s+(?:url\(\s*(['"]?)([^'")]*?)\1\s*\)|(['"])([^'"]*)\3)\s*([^;]*);/gi;
const IMPORT_DEPTH = 4;

const joinFolder = (folder: string, path: string) => (folder ? `${folder}/${path}` : path);

/**
 * Replaces a style sheet's local `@import` rules by the imported text (itself inlined), since
 * the preview's policy loads no style sheet from a data address. Rules with media conditions are
 * wrapped in `@media`.
 */
async function inlineImports(css: string, folder: string, budget: AssetBudget, depth: number): Promise<string> {
  if (depth >= IMPORT_DEPTH || !css.includes('@import')) return css;
  const parts: string[] = [];
  let last = 0;
  for (const match of css.matchAll(CSS_IMPORT)) {
    const value = (match[2] ?? match[4] ?? '').trim();
    if (!isRelativeReference(value)) continue;
    const path = joinFolder(folder, withoutQuery(value));
    const asset = await budget.asset(path);
    if (!asset) continue;
    const inner = await inlineCssReferences(decodeUtf8(asset.base64), referenceFolder(path), budget, depth + 1);
    const media = match[5]!.trim();
    parts.push(css.slice(last, match.index), media ? `@media ${media} {\n${inner}\n}` : inner);
    last = match.index! + match[0].length;
  }
  parts.push(css.slice(last));
  return parts.join('');
}

/** Replaces the relative `url(…)` values of a CSS text, read relative to `folder`. */
export async function inlineCssReferences(css: string, folder: string, budget: AssetBudget, depth = 0): Promise<string> {
  css = await inlineImports(css, folder, budget, depth);
  const values = new Set<string>();
  for (const match of css.matchAll(CSS_URL)) {
    const value = match[2]!.trim();
    if (isRelativeReference(value)) values.add(value);
  }
  const found = new Map<string, string>();
  for (const value of values) {
    const path = withoutQuery(value);
    const asset = await budget.asset(joinFolder(folder, path));
    if (asset) found.set(value, dataAddress(asset));
  }
  if (found.size === 0) return css;
  return css.replace(CSS_URL, (whole, _quote: string, raw: string) => {
    const address = found.get(raw.trim());
    return address ? `url("${address}")` : whole;
  });
}

export function serialize(doc: Document): string {
  return `<!doctype html>${doc.documentElement.outerHTML}`;
}

/** Inlines into a parsed document, in place. */
export async function inlineInto(doc: Document, budget: AssetBudget): Promise<void> {
  for (const img of Array.from(doc.querySelectorAll('img[src]'))) {
    const src = img.getAttribute('src')!;
    if (!isRelativeReference(src)) continue;
    // Read without the query or fragment, which name no file (a cache-busting "?v=2").
    const asset = await budget.asset(withoutQuery(src));
    if (asset === undefined) break;
    if (asset) {
      img.setAttribute('src', dataAddress(asset));
    } else {
      img.setAttribute('src', missingImagePicture(src, img.getAttribute('alt')));
      img.setAttribute('data-pk-missing-src', src);
    }
  }
  for (const media of Array.from(doc.querySelectorAll('audio[src], video[src], source[src]'))) {
    const src = media.getAttribute('src')!;
    if (!isRelativeReference(src)) continue;
    const asset = await budget.asset(withoutQuery(src));
    if (asset === undefined) break;
    if (asset) media.setAttribute('src', dataAddress(asset));
  }
  for (const link of Array.from(doc.querySelectorAll('link[href]'))) {
    const rel = (link.getAttribute('rel') ?? '').toLowerCase().split(/\s+/);
    const href = link.getAttribute('href')!;
    if (!rel.includes('stylesheet') || !isRelativeReference(href)) continue;
    const asset = await budget.asset(withoutQuery(href));
    if (asset === undefined) break;
    if (!asset) {
      link.remove();
      continue;
    }
    const style = doc.createElement('style');
    style.setAttribute('data-pk-inlined', '');
    style.textContent = await inlineCssReferences(decodeUtf8(asset.base64), referenceFolder(href), budget);
    link.replaceWith(style);
  }
  for (const style of Array.from(doc.querySelectorAll('style:not([data-pk-inlined])'))) {
    const css = style.textContent ?? '';
    if (!css) continue;
    const next = await inlineCssReferences(css, '', budget);
    if (next !== css) style.textContent = next;
  }
}

export function parseDocument(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

/** The page with its local files inlined; without a page path the text comes back unchanged. */
export async function inlineLocalAssets(html: string, pagePath: string | null, rootPath: string | null, reader: AssetReader = hostReader): Promise<string> {
  if (!pagePath) return html;
  const doc = parseDocument(html);
  await inlineInto(doc, new AssetBudget(reader, pagePath, rootPath));
  return serialize(doc);
}

/// The DOCX package: reading its parts with JSZip, and writing it back with only the parts the
/// editor changed replaced. An unchanged document is handed back as the very bytes it was read from.
import JSZip from 'jszip';
import type { Node as PmNode } from 'prosemirror-model';
import { addList, listType, readNumbering, type Numbering } from './numbering';
import { readDocumentXml, type ReadDocument, type Relationship } from './read';
import type { SectionSize } from './schema';
import { readStyles, type StyleSheet } from './styles';
import { writeDocumentXml } from './write';
import { elements, parseXml, tag } from './xml';

export interface WordPackage {
  bytes: Uint8Array;
  zip: JSZip;
  documentPath: string;
  read: ReadDocument;
  styles: StyleSheet;
  numbering: Numbering;
  /** The numbering part as read (null when the package has none) and where it is. */
  numberingXml: string | null;
  numberingPath: string | null;
  rels: Map<string, Relationship>;
  /** Object URLs made for the document's images; revoked by `closePackage`. */
  objectUrls: string[];
  /** Text of the headers and footers, by relationship id. */
  headerText: string;
  footerText: string;
}

const MIME: Record<string, string> = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp', svg: 'image/svg+xml', webp: 'image/webp', tif: 'image/tiff', tiff: 'image/tiff' };

const OFFICE_DOCUMENT = /\/officeDocument$/;

export { MIME };

export function readRelationships(xml: string | null): Map<string, Relationship> {
  const rels = new Map<string, Relationship>();
  if (!xml) return rels;
  const root = elements(parseXml(xml)).find((e) => e.name === 'Relationships');
  for (const rel of root ? elements(root, 'Relationship') : []) {
    const id = rel.attrs.Id;
    if (!id) continue;
    rels.set(id, { id, type: rel.attrs.Type ?? '', target: rel.attrs.Target ?? '', external: rel.attrs.TargetMode === 'External' });
  }
  return rels;
}

/** A relationship target resolved against the folder of the part that names it. */
export function resolveTarget(partPath: string, target: string): string {
  if (target.startsWith('/')) return target.slice(1);
  const parts = partPath.split('/').slice(0, -1);
  for (const piece of target.split('/')) {
    if (piece === '..') parts.pop();
    else if (piece && piece !== '.') parts.push(piece);
  }
  return parts.join('/');
}

const relsPathOf = (part: string) => {
  const slash = part.lastIndexOf('/');
  return `${part.slice(0, slash + 1)}_rels/${part.slice(slash + 1)}.rels`;
};

async function text(zip: JSZip, path: string): Promise<string | null> {
  const file = zip.file(path);
  return file ? file.async('string') : null;
}

function plainText(xml: string | null): string {
  if (!xml) return '';
  const out: string[] = [];
  const walk = (el: ReturnType<typeof parseXml>) => {
    for (const c of el.children) {
      if (c.type !== 'el') continue;
      if (c.name === 'w:t') out.push(c.children.map((t) => (t.type === 'text' ? t.text : '')).join(''));
      else if (c.name === 'w:tab') out.push('\t');
      else walk(c);
      if (c.name === 'w:p') out.push('\n');
    }
  };
  try {
    walk(parseXml(xml));
  } catch {
    return '';
  }
  return out.join('').trim();
}

export async function openPackage(input: ArrayBuffer | Uint8Array): Promise<WordPackage> {
  const bytes = input instanceof Uint8Array ? input : new Uint8Array(input);
  let zip: JSZip;
  try {
    zip = await JSZip.loadAsync(bytes);
  } catch {
    // JSZip's own words ("Can't find end of central directory : is this a zip file ?", with a link
    // to its manual) tell the reader nothing they can act on.
    throw new Error(bytes.length === 0 ? 'the file is empty' : 'the file is not a Word document: not a ZIP package, or a damaged one');
  }
  const rootRels = readRelationships(await text(zip, '_rels/.rels'));
  const main = [...rootRels.values()].find((r) => OFFICE_DOCUMENT.test(r.type));
  const documentPath = main ? resolveTarget('', main.target) : 'word/document.xml';
  const documentXml = await text(zip, documentPath);
  if (documentXml === null) throw new Error(`the package has no ${documentPath}`);
  const rels = readRelationships(await text(zip, relsPathOf(documentPath)));
  const partOf = (type: string) => {
    const rel = [...rels.values()].find((r) => r.type.endsWith(`/${type}`) && !r.external);
    return rel ? resolveTarget(documentPath, rel.target) : null;
  };
  const stylesPath = partOf('styles');
  const numberingPath = partOf('numbering');
  const themePath = partOf('theme');
  const objectUrls: string[] = [];
  const images = new Map<string, string>();
  const canMakeUrls = typeof URL !== 'undefined' && typeof URL.createObjectURL === 'function' && typeof Blob !== 'undefined';
  for (const rel of rels.values()) {
    if (!rel.type.endsWith('/image') || rel.external) continue;
    const path = resolveTarget(documentPath, rel.target);
    const file = zip.file(path);
    if (!file) continue;
    if (!canMakeUrls) {
      images.set(rel.id, `part:${path}`);
      continue;
    }
    const data = await file.async('uint8array');
    const ext = path.split('.').pop()?.toLowerCase() ?? '';
    const url = URL.createObjectURL(new Blob([data as BlobPart], { type: MIME[ext] ?? 'application/octet-stream' }));
    objectUrls.push(url);
    images.set(rel.id, url);
  }
  const numberingXml = numberingPath ? await text(zip, numberingPath) : null;
  const notes = new Map<string, string>();
  for (const [kind, type, element] of [['footnote', 'footnotes', 'w:footnote'], ['endnote', 'endnotes', 'w:endnote'], ['comment', 'comments', 'w:comment']] as const) {
    const path = partOf(type);
    const xml = path ? await text(zip, path) : null;
    if (!xml) continue;
    try {
      const root = elements(parseXml(xml))[0];
      for (const note of root ? elements(root, element) : []) {
        const author = kind === 'comment' && note.attrs['w:author'] ? `${note.attrs['w:author']}: ` : '';
        notes.set(`${kind}:${note.attrs['w:id']}`, author + plainText(xml.slice(note.start, note.end)));
      }
    } catch {
      /* a part that cannot be read only loses its hover text */
    }
  }
  const read = readDocumentXml(documentXml, { rels, imageUrl: (rid) => images.get(rid) ?? '', noteText: (kind, id) => notes.get(`${kind}:${id}`) ?? '' });
  const firstOf = async (type: string) => {
    const rel = [...rels.values()].find((r) => r.type.endsWith(`/${type}`) && !r.external);
    return rel ? plainText(await text(zip, resolveTarget(documentPath, rel.target))) : '';
  };
  return {
    bytes,
    zip,
    documentPath,
    read,
    styles: readStyles(stylesPath ? await text(zip, stylesPath) : null, themePath ? await text(zip, themePath) : null),
    numbering: readNumbering(numberingXml),
    numberingXml,
    numberingPath,
    rels,
    objectUrls,
    headerText: await firstOf('header'),
    footerText: await firstOf('footer'),
  };
}

export function closePackage(pkg: WordPackage): void {
  for (const url of pkg.objectUrls) URL.revokeObjectURL(url);
  pkg.objectUrls.length = 0;
}

/** The package's bytes for the editor document: the original bytes when the document part is
 *  unchanged; otherwise the package with that one part replaced. */
export interface PackageAdditions {
  /** Relationships of the document part added since it was read. */
  rels: Relationship[];
  /** New or replaced parts, by path, with their content type; `override` names the type per part. */
  parts: { path: string; data: Uint8Array | string; contentType: string; override?: boolean }[];
}

export const NO_ADDITIONS: PackageAdditions = { rels: [], parts: [] };

/** The body's last section properties with a new page size and margins (twips); the rest kept. */
export function withSection(tail: string, size: SectionSize): string {
  const set = (xml: string, name: string, values: Record<string, number>) => {
    const re = new RegExp(`<${name}\\b([^>]*?)/>`);
    const found = re.exec(xml);
    const attrs: Record<string, string> = {};
    if (found) for (const m of found[1]!.matchAll(/([\w:]+)="([^"]*)"/g)) attrs[m[1]!] = m[2]!;
    for (const [k, v] of Object.entries(values)) attrs[k] = String(Math.round(v));
    const el = tag(name, attrs, true);
    if (found) return xml.replace(re, el);
    // Missing: the margins go right after the page size; the size after the references, note
    // properties and section type that precede it.
    if (name === 'w:pgMar') return xml.replace(/<w:pgSz\b[^>]*\/>/, (size) => `${size}${el}`);
    const open = /<w:sectPr\b[^>]*>/.exec(xml)!;
    let at = open.index + open[0].length;
    const before = /<w:(headerReference|footerReference|type)\b[^>]*\/>|<w:(footnotePr|endnotePr)\b[\s\S]*?<\/w:\2>/g;
    before.lastIndex = at;
    for (let m = before.exec(xml); m && m.index === at; m = before.exec(xml)) at = m.index + m[0].length;
    return xml.slice(0, at) + el + xml.slice(at);
  };
  let out = tail;
  if (!/<w:sectPr\b/.test(out)) out = out.replace(/<\/w:body>/, '<w:sectPr></w:sectPr></w:body>');
  const sizeAttrs: Record<string, number> = { 'w:w': size.width, 'w:h': size.height };
  out = set(out, 'w:pgSz', sizeAttrs);
  const orient = size.width > size.height ? 'landscape' : null;
  out = out.replace(/(<w:pgSz\b[^>]*?)\s+w:orient="[^"]*"/, '$1');
  if (orient) out = out.replace(/<w:pgSz\b/, '<w:pgSz w:orient="landscape"');
  // The page size comes first in the section's properties, the margins right after it.
  out = set(out, 'w:pgMar', { 'w:top': size.top, 'w:right': size.right, 'w:bottom': size.bottom, 'w:left': size.left });
  return out;
}

// JSZip adds an entry for each folder of a path it writes unless told not to: the saved package
// would gain entries such as `word/` that the original never had (and that strict package readers
// take for parts with an invalid name).
const KEEP_ENTRIES = { createFolders: false } as const;

export async function savePackage(pkg: WordPackage, doc: PmNode, additions: PackageAdditions = NO_ADDITIONS, section?: SectionSize): Promise<Uint8Array> {
  const tail = section ? withSection(pkg.read.tail, section) : pkg.read.tail;
  const xml = doc.eq(pkg.read.doc) && tail === pkg.read.tail ? null : writeDocumentXml(doc, { ...pkg.read, tail });
  if (xml === null) return pkg.bytes;
  const zip = await JSZip.loadAsync(pkg.bytes);
  zip.file(pkg.documentPath, xml, KEEP_ENTRIES);
  if (additions.rels.length > 0) {
    const relsPath = relsPathOf(pkg.documentPath);
    const old = (await text(zip, relsPath)) ?? '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"></Relationships>';
    const added = additions.rels
      .map((r) => tag('Relationship', { Id: r.id, Type: r.type, Target: r.target, TargetMode: r.external ? 'External' : undefined }, true))
      .join('');
    zip.file(relsPath, old.replace(/<\/Relationships>\s*$/, `${added}</Relationships>`), KEEP_ENTRIES);
  }
  if (additions.parts.length > 0) {
    let types = (await text(zip, '[Content_Types].xml')) ?? '';
    for (const part of additions.parts) {
      const existed = zip.file(part.path) !== null;
      zip.file(part.path, part.data, KEEP_ENTRIES);
      if (existed) continue;
      const ext = part.path.split('.').pop()!.toLowerCase();
      if (part.override) types = types.replace(/<\/Types>\s*$/, `${tag('Override', { PartName: `/${part.path}`, ContentType: part.contentType }, true)}</Types>`);
      else if (!new RegExp(`Extension="${ext}"`, 'i').test(types)) types = types.replace(/<\/Types>\s*$/, `${tag('Default', { Extension: ext, ContentType: part.contentType }, true)}</Types>`);
    }
    zip.file('[Content_Types].xml', types, KEEP_ENTRIES);
  }
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE', compressionOptions: { level: 6 } });
}

const REL_NUMBERING = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering';
const NUMBERING_TYPE = 'application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml';

/** The id of a list of that kind: the document's own when it has one, else one added to its
 *  numbering part (made, with its relationship, when the package has none). */
export function ensureList(pkg: WordPackage, additions: PackageAdditions, kind: 'bullet' | 'numbered', nextRelId: () => string): string {
  for (const id of pkg.numbering.keys()) if (listType(pkg.numbering, { numId: id, ilvl: 0 }) === kind) return id;
  const added = addList(pkg.numberingXml, pkg.numbering, kind);
  const path = pkg.numberingPath ?? 'word/numbering.xml';
  if (!pkg.numberingPath) {
    pkg.numberingPath = path;
    additions.rels.push({ id: nextRelId(), type: REL_NUMBERING, target: 'numbering.xml', external: false });
  }
  pkg.numberingXml = added.xml;
  additions.parts = additions.parts.filter((p) => p.path !== path);
  additions.parts.push({ path, data: added.xml, contentType: NUMBERING_TYPE, override: true });
  return added.numId;
}

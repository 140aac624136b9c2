// Round trips of real documents (made from Debian manuals by pandoc and LibreOffice; see
// tests/fixtures/docx/make-fixtures.sh): nothing the editor did not change may move.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import JSZip from 'jszip';
import { EditorState } from 'prosemirror-state';
import { describe, expect, it } from 'vitest';
import { openPackage, savePackage } from '../../../src/wordEditor/package';

const FIXTURES = resolve(import.meta.dirname, '..', '..', 'fixtures', 'docx');
const fixture = (name: string) => new Uint8Array(readFileSync(join(FIXTURES, name)));

function plain(bytes: Uint8Array): string {
  const dir = mkdtempSync(join(tmpdir(), 'pk-docx-'));
  const file = join(dir, 'doc.docx');
  writeFileSync(file, bytes);
  return execFileSync('pandoc', ['-t', 'plain', '--wrap=none', '--track-changes=all', file], { encoding: 'utf8' });
}

async function parts(bytes: Uint8Array): Promise<Map<string, Uint8Array>> {
  const zip = await JSZip.loadAsync(bytes);
  const out = new Map<string, Uint8Array>();
  for (const name of Object.keys(zip.files)) if (!zip.files[name]!.dir) out.set(name, await zip.files[name]!.async('uint8array'));
  return out;
}

/** Replaces the first whole-word occurrence of `word` in the document's text. */
function replaceWord(doc: import('prosemirror-model').Node, word: string, by: string) {
  let at = -1;
  doc.descendants((node, pos) => {
    if (at >= 0) return false;
    if (node.isText) {
      const m = new RegExp(`\\b${word}\\b`).exec(node.text!);
      if (m) at = pos + m.index;
    }
    return true;
  });
  expect(at).toBeGreaterThan(0);
  const state = EditorState.create({ doc });
  return state.apply(state.tr.insertText(by, at, at + word.length)).doc;
}

describe.each(['policy.docx', 'policy-lo.docx'])('round trip of %s', (name) => {
  it('hands back the very bytes when nothing changed', async () => {
    const bytes = fixture(name);
    const pkg = await openPackage(bytes);
    expect(await savePackage(pkg, pkg.read.doc)).toBe(pkg.bytes);
  });

  it('changes one word and nothing else', async () => {
    const bytes = fixture(name);
    const pkg = await openPackage(bytes);
    const edited = replaceWord(pkg.read.doc, 'distribution', 'collection');
    const saved = await savePackage(pkg, edited);

    const before = await parts(bytes);
    const after = await parts(saved);
    expect([...after.keys()].sort()).toEqual([...before.keys()].sort());
    // No entry appears that the package did not have (JSZip would add folder entries).
    expect(Object.keys((await JSZip.loadAsync(saved)).files).sort()).toEqual(Object.keys((await JSZip.loadAsync(bytes)).files).sort());
    for (const [part, data] of before) {
      if (part === pkg.documentPath) continue;
      expect(Buffer.from(after.get(part)!).equals(Buffer.from(data)), part).toBe(true);
    }
    // In the document part only the edited paragraph is rewritten.
    const oldXml = new TextDecoder().decode(before.get(pkg.documentPath));
    const newXml = new TextDecoder().decode(after.get(pkg.documentPath));
    let head = 0;
    while (oldXml[head] === newXml[head]) head++;
    let tail = 0;
    while (oldXml[oldXml.length - 1 - tail] === newXml[newXml.length - 1 - tail]) tail++;
    const changedOld = oldXml.slice(oldXml.lastIndexOf('<w:p', head), oldXml.length - tail);
    expect(changedOld.match(/<w:p[ >]/g)?.length ?? 0).toBeLessThanOrEqual(1);
    for (const kept of ['<w:ins ', '<w:del ', 'w:commentReference', 'w:footnoteReference', '<w:drawing>', '<w:sdt>', 'w:fldChar']) {
      expect(newXml.split(kept).length, kept).toBe(oldXml.split(kept).length);
    }

    // pandoc reads it, and its text differs by that word only.
    const oldText = plain(bytes).split('\n');
    const newText = plain(saved).split('\n');
    expect(newText.length).toBe(oldText.length);
    const diff = oldText.map((line, i) => [line, newText[i]] as const).filter(([a, b]) => a !== b);
    expect(diff).toHaveLength(1);
    expect(diff[0]![1]).toBe(diff[0]![0].replace(/\bdistribution\b/, 'collection'));
  });
});

describe('notes and comments', () => {
  it.each(['policy.docx', 'policy-lo.docx'])('%s shows the footnote and comment texts on their marks', async (name) => {
    const pkg = await openPackage(fixture(name));
    const titles: Record<string, string> = {};
    pkg.read.doc.descendants((node) => {
      if (node.type.name === 'opaque') titles[node.attrs.kind as string] = node.attrs.title as string;
      return true;
    });
    expect(titles.ref).toContain('pybuild is part of the dh-python package.');
    expect(titles.comment).toContain('Reviewer: ');
    expect(titles.comment).toContain('This sentence has a comment.');
  });
});

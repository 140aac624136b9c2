// Edits the editor makes (formatting, paragraph properties, inserted blocks, edits beside tracked
// changes) write packages that other readers open, with what was kept still there.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import JSZip from 'jszip';
import type { Node as PmNode } from 'prosemirror-model';
import { EditorState, TextSelection } from 'prosemirror-state';
import { describe, expect, it } from 'vitest';
import { leaveListAtStart, runCommand, splitParagraph, tabKey, type CommandEnv } from '../../../src/wordEditor/commands';
import { listType } from '../../../src/wordEditor/numbering';
import { ensureList, openPackage, savePackage } from '../../../src/wordEditor/package';
import { schema } from '../../../src/wordEditor/schema';
import type { WordCommand } from '../../../src/wordEditor/types';

const FIXTURES = resolve(import.meta.dirname, '..', '..', 'fixtures', 'docx');

function pandoc(bytes: Uint8Array, to = 'plain'): string {
  const dir = mkdtempSync(join(tmpdir(), 'pk-docx-'));
  const file = join(dir, 'doc.docx');
  writeFileSync(file, bytes);
  return execFileSync('pandoc', ['-t', to, '--wrap=none', '--track-changes=all', file], { encoding: 'utf8' });
}

function find(doc: PmNode, text: string): number {
  let at = -1;
  doc.descendants((node, pos) => {
    if (at < 0 && node.isText && node.text!.includes(text)) at = pos + node.text!.indexOf(text);
    return at < 0;
  });
  if (at < 0) throw new Error(`no ${text}`);
  return at;
}

describe('edits write a package other readers open', () => {
  it('formats a word, restyles and realigns its paragraph, and leaves tracked changes and the comment in place', async () => {
    const pkg = await openPackage(new Uint8Array(readFileSync(join(FIXTURES, 'policy.docx'))));
    const env: CommandEnv = {
      numbering: pkg.numbering,
      ensureList: (kind) => [...pkg.numbering.keys()].find((id) => listType(pkg.numbering, { numId: id, ilvl: 0 }) === kind) ?? null,
      askLink: () => null,
      addLink: () => null,
    };
    let state = EditorState.create({ doc: pkg.read.doc });
    const run = (command: WordCommand) => runCommand(command, state, (tr) => (state = state.apply(tr)), env);
    const at = find(state.doc, 'maintainer');
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, at, at + 'maintainer'.length)));
    for (const command of ['bold', 'italic', { type: 'fontSize', value: 28 }, { type: 'textColor', value: { rgb: 'E5484D' } }, { type: 'highlightColor', value: 'FFFF00' }, { type: 'alignment', value: 'center' }, { type: 'applyStyle', value: 'BodyText' }, 'numberedList'] as WordCommand[]) {
      expect(run(command), JSON.stringify(command)).toBe(true);
    }
    // New words typed after the formatted one take its formatting.
    state = state.apply(state.tr.insertText(' (kept)', state.selection.to));
    const saved = await savePackage(pkg, state.doc);
    const xml = await (await JSZip.loadAsync(saved)).file('word/document.xml')!.async('string');
    const paragraph = xml.slice(xml.lastIndexOf('<w:p', xml.indexOf('maintainer (kept)')), xml.indexOf('</w:p>', xml.indexOf('maintainer (kept)')));
    expect(paragraph).toContain('<w:jc w:val="center"/>');
    expect(paragraph).toContain('<w:pStyle w:val="BodyText"/>');
    expect(paragraph).toContain('<w:numPr>');
    expect(paragraph).toMatch(/<w:rPr><w:b\/><w:i\/><w:color w:val="E5484D"\/><w:sz w:val="28"\/><w:szCs w:val="28"\/><w:highlight w:val="yellow"\/><\/w:rPr><w:t xml:space="preserve">maintainer \(kept\)<\/w:t>/);
    expect(paragraph).toMatch(/<w:ins [^>]*w:author="Maintainer"/);
    expect(paragraph).toMatch(/<w:del [^>]*w:author="Maintainer"/);
    const text = pandoc(saved);
    expect(text).toContain('maintainer (kept)');
    expect(text).toContain('added this clause');
    expect(text).toContain('removed this one');
    // The comment is still anchored and its part untouched.
    expect(xml.split('w:commentReference').length).toBe(2);
    expect(pandoc(saved, 'native')).toContain('comment-start');
  });

  it('inserts a table, a page break and a table of contents that pandoc reads', async () => {
    const pkg = await openPackage(new Uint8Array(readFileSync(join(FIXTURES, 'policy-lo.docx'))));
    const para = schema.nodes.paragraph;
    const cell = (t: string) => schema.nodes.table_cell.create({ head: '<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>' }, para.create(null, schema.text(t)));
    const table = schema.nodes.table.create(
      { head: '<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>' },
      [schema.nodes.table_row.create(null, [cell('left cell'), cell('right cell')])],
    );
    let state = EditorState.create({ doc: pkg.read.doc });
    state = state.apply(state.tr.insert(0, [table, para.create(null, [schema.text('before the break'), schema.nodes.page_break.create()])]));
    const saved = await savePackage(pkg, state.doc);
    const text = pandoc(saved);
    expect(text).toMatch(/left cell\s+right cell/);
    expect(text).toContain('before the break');
    const xml = await (await JSZip.loadAsync(saved)).file('word/document.xml')!.async('string');
    expect(xml).toContain('<w:br w:type="page"/>');
  });
});

describe('lists in a document without numbering', () => {
  it('adds the numbering part, its relationship and content type, and pandoc reads the lists', async () => {
    const { blankDocxBytes } = await import('../../../src/model/blankDocx');
    const pkg = await openPackage(blankDocxBytes());
    const additions = { rels: [], parts: [] } as import('../../../src/wordEditor/package').PackageAdditions;
    let n = 0;
    const env: CommandEnv = {
      numbering: pkg.numbering,
      ensureList: (kind) => ensureList(pkg, additions, kind, () => `rIdPk${++n}`),
      askLink: () => null,
      addLink: () => null,
    };
    let state = EditorState.create({ doc: pkg.read.doc });
    state = state.apply(state.tr.insertText('first point', 1));
    const p2 = state.doc.content.size;
    state = state.apply(state.tr.insert(p2, [schema.nodes.paragraph.create(null, schema.text('step one'))]));
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, 2)));
    expect(runCommand('bulletList', state, (tr) => (state = state.apply(tr)), env)).toBe(true);
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, state.doc.content.size - 2)));
    expect(runCommand('numberedList', state, (tr) => (state = state.apply(tr)), env)).toBe(true);
    const saved = await savePackage(pkg, state.doc, additions);
    const zip = await JSZip.loadAsync(saved);
    expect(await zip.file('[Content_Types].xml')!.async('string')).toContain('PartName="/word/numbering.xml"');
    expect(await zip.file('word/_rels/document.xml.rels')!.async('string')).toContain('Target="numbering.xml"');
    const text = pandoc(saved, 'markdown');
    expect(text).toMatch(/^- {1,3}first point$/m);
    expect(text).toMatch(/^1\. {1,2}step one$/m);
  });
});

describe('Enter and Tab', () => {
  it('goes on in the list and the style, leaves the list from an empty item, and starts body text after a heading', async () => {
    const pkg = await openPackage(new Uint8Array(readFileSync(join(FIXTURES, 'policy.docx'))));
    const enter = splitParagraph((id) => pkg.styles.styles.find((s) => s.styleId === id)?.next);
    let state = EditorState.create({ doc: pkg.read.doc });
    const press = (at?: number) => {
      if (at !== undefined) state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, at)));
      expect(enter(state, (tr) => (state = state.apply(tr)))).toBe(true);
    };
    const paraAt = () => state.selection.$from.parent;
    const props = () => paraAt().attrs.props as { styleId?: string; numId?: string };

    // At the end of a list item: a new item of the same list.
    const item = find(state.doc, 'Python 3 should be used for the packaging');
    const itemProps = { ...(state.doc.resolve(item).parent.attrs.props as object) };
    press(state.doc.resolve(item).end());
    expect(props()).toEqual(itemProps);
    expect(listType(pkg.numbering, props())).not.toBeNull();
    state = state.apply(state.tr.insertText('A new item'));
    // Enter in an empty item ends the list there.
    press();
    press();
    expect(props().numId).toBeUndefined();

    // After a heading comes its next style; inside one, both halves stay headings.
    const heading = find(state.doc, 'Removal of the unversioned packages');
    press(state.doc.resolve(heading).end());
    expect(props().styleId).toBe(pkg.styles.styles.find((s) => s.styleId === 'Heading3')!.next ?? 'Heading3');
    expect(props().styleId).not.toBe('Heading3');
    press(heading + 3);
    expect(props().styleId).toBe('Heading3');

    // What pandoc reads: the typed item is a list item, the headings still headings.
    const text = pandoc(await savePackage(pkg, state.doc), 'markdown');
    expect(text).toMatch(/^4\.\s+A new item$/m);
    expect(text).toMatch(/^### 2\.1\.Rem$/m);
    expect(text).toMatch(/^### oval of the unversioned packages/m);
  });

  it('Tab types a tab, or moves a list item a level down at its start; Shift+Tab moves it up and leaves other paragraphs to the browser', async () => {
    const pkg = await openPackage(new Uint8Array(readFileSync(join(FIXTURES, 'policy.docx'))));
    const env: CommandEnv = { numbering: pkg.numbering, ensureList: () => null, askLink: () => null, addLink: () => null };
    let state = EditorState.create({ doc: pkg.read.doc });
    const press = (back: boolean, at: number) => {
      state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, at)));
      return tabKey(back, env)(state, (tr) => (state = state.apply(tr)));
    };
    const item = find(state.doc, 'Python 3 should be used for the packaging');
    const level = () => (state.doc.resolve(item).parent.attrs.props as { ilvl?: number }).ilvl ?? 0;
    expect(press(false, item)).toBe(true);
    expect(level()).toBe(1);
    expect(press(true, item + 5)).toBe(true);
    expect(level()).toBe(0);

    const body = find(state.doc, 'Starting with the Debian 11 release');
    expect(press(true, body + 8)).toBe(false);
    expect(press(false, body + 8)).toBe(true);
    expect(state.doc.resolve(body).parent.textContent).toContain('Starting\t with');
    const xml = new TextDecoder().decode((await (await JSZip.loadAsync(await savePackage(pkg, state.doc))).file('word/document.xml')!.async('uint8array')));
    expect(xml).toMatch(/Starting<\/w:t><w:tab\/><w:t xml:space="preserve"> with/);
  });

  it('Tab in a table goes to the next cell with its text selected, Shift+Tab back; Tab in the last cell adds a row', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'pk-docx-'));
    writeFileSync(join(dir, 'table.md'), '| Name | Role |\n|------|------|\n| Ada | lead |\n| Bo | tests |\n');
    execFileSync('pandoc', [join(dir, 'table.md'), '-o', join(dir, 'table.docx')]);
    const pkg = await openPackage(new Uint8Array(readFileSync(join(dir, 'table.docx'))));
    const env: CommandEnv = { numbering: pkg.numbering, ensureList: () => null, askLink: () => null, addLink: () => null };
    let state = EditorState.create({ doc: pkg.read.doc });
    const press = (back: boolean) => expect(tabKey(back, env)(state, (tr) => (state = state.apply(tr)))).toBe(true);
    const selected = () => state.doc.textBetween(state.selection.from, state.selection.to);
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, find(state.doc, 'Ada') + 1)));
    press(false);
    expect(selected()).toBe('lead');
    press(true);
    expect(selected()).toBe('Ada');
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, find(state.doc, 'tests') + 2)));
    press(false);
    expect(selected()).toBe('');
    state = state.apply(state.tr.insertText('Cy'));
    press(false);
    state = state.apply(state.tr.insertText('docs'));
    // No tab character was typed anywhere; the new row is a row of the same table.
    expect(state.doc.textContent).not.toContain('\t');
    expect(pandoc(await savePackage(pkg, state.doc), 'gfm')).toMatch(/\|\s*Bo\s*\|\s*tests\s*\|\n\|\s*Cy\s*\|\s*docs\s*\|/);
  });

  it('Backspace at the start of a list item takes it out of the list where its text stands; the next one joins it to the item before', async () => {
    const pkg = await openPackage(new Uint8Array(readFileSync(join(FIXTURES, 'policy.docx'))));
    const backspace = leaveListAtStart(() => pkg.numbering);
    let state = EditorState.create({ doc: pkg.read.doc });
    const item = find(state.doc, 'Python 3 should be used for the packaging');
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, item)));
    expect(backspace(state, (tr) => (state = state.apply(tr)))).toBe(true);
    const props = state.selection.$from.parent.attrs.props as { numId?: string; indLeft?: number };
    expect(props.numId).toBeUndefined();
    expect(props.indLeft).toBe(720);
    // Out of the list, the key goes on to the join.
    expect(backspace(state, (tr) => (state = state.apply(tr)))).toBe(false);
    expect(pandoc(await savePackage(pkg, state.doc))).toMatch(/^ *Python 3 should be used for the packaging/m);
  });
});

import { describe, expect, it } from 'vitest';
import { withSection } from '../../../src/wordEditor/package';
import { DOMSerializer } from 'prosemirror-model';
import { schema } from '../../../src/wordEditor/schema';
import { cssFontStack, readStyles, styleCss } from '../../../src/wordEditor/styles';
import { readParaPropsXml, readRunPropsXml, writeParaProps, writeRunProps, type ParaProps, type RunProps } from '../../../src/wordEditor/props';

describe('run properties', () => {
  it.each<[string, RunProps]>([
    ['<w:rPr><w:b/><w:i w:val="0"/></w:rPr>', { bold: true }],
    ['<w:rPr><w:i/><w:u w:val="double"/><w:strike/></w:rPr>', { italic: true, underline: 'double', strike: true }],
    ['<w:rPr><w:vertAlign w:val="superscript"/></w:rPr>', { vertAlign: 'superscript' }],
    ['<w:rPr><w:color w:val="2f6feb"/><w:highlight w:val="yellow"/></w:rPr>', { color: '2F6FEB', highlight: 'FFFF00' }],
    ['<w:rPr><w:shd w:val="clear" w:color="auto" w:fill="00B0F0"/></w:rPr>', { highlight: '00B0F0' }],
    ['<w:rPr><w:rFonts w:ascii="Georgia" w:hAnsi="Georgia"/><w:sz w:val="22"/></w:rPr>', { fontFamily: 'Georgia', fontSize: 22 }],
    ['<w:rPr><w:u w:val="none"/></w:rPr>', {}],
  ])('reads %s', (xml, props) => expect(readRunPropsXml(xml)).toEqual(props));

  it.each<[string, RunProps, string]>([
    // Unchanged: the very text.
    ['<w:rPr><w:lang w:val="en-GB"/><w:b/></w:rPr>', { bold: true }, '<w:rPr><w:lang w:val="en-GB"/><w:b/></w:rPr>'],
    // Added in the order the format requires, unknown children kept in place.
    ['<w:rPr><w:rStyle w:val="Strong"/><w:lang w:val="de-DE"/></w:rPr>', { italic: true, fontSize: 24 }, '<w:rPr><w:rStyle w:val="Strong"/><w:i/><w:sz w:val="24"/><w:szCs w:val="24"/><w:lang w:val="de-DE"/></w:rPr>'],
    ['<w:rPr><w:b/><w:bCs/><w:kern w:val="2"/></w:rPr>', {}, '<w:rPr><w:kern w:val="2"/></w:rPr>'],
    ['', { strike: true, vertAlign: 'subscript' }, '<w:rPr><w:strike/><w:vertAlign w:val="subscript"/></w:rPr>'],
    ['<w:rPr><w:b/></w:rPr>', {}, ''],
    ['<w:rPr><w:rFonts w:asciiTheme="minorHAnsi" w:eastAsia="SimSun"/></w:rPr>', { fontFamily: 'Arial' }, '<w:rPr><w:rFonts w:eastAsia="SimSun" w:ascii="Arial" w:hAnsi="Arial"/></w:rPr>'],
    ['', { highlight: 'FFFF00' }, '<w:rPr><w:highlight w:val="yellow"/></w:rPr>'],
    ['', { highlight: 'C4F000' }, '<w:rPr><w:shd w:val="clear" w:color="auto" w:fill="C4F000"/></w:rPr>'],
    ['', { color: 'E5484D', underline: 'single' }, '<w:rPr><w:color w:val="E5484D"/><w:u w:val="single"/></w:rPr>'],
  ])('writes %s with %o', (raw, props, xml) => {
    expect(writeRunProps(raw, props)).toBe(xml);
    expect(readRunPropsXml(xml)).toEqual(props);
  });
});

describe('paragraph properties', () => {
  it.each<[string, ParaProps]>([
    ['<w:pPr><w:pStyle w:val="Heading1"/><w:jc w:val="center"/></w:pPr>', { styleId: 'Heading1', align: 'center' }],
    ['<w:pPr><w:jc w:val="end"/><w:ind w:start="720" w:hanging="360"/></w:pPr>', { align: 'right', indLeft: 720, indHanging: 360 }],
    ['<w:pPr><w:numPr><w:ilvl w:val="1"/><w:numId w:val="4"/></w:numPr><w:spacing w:before="120" w:after="0" w:line="276" w:lineRule="auto"/></w:pPr>', { numId: '4', ilvl: 1, spaceBefore: 120, spaceAfter: 0, line: 276, lineRule: 'auto' }],
  ])('reads %s', (xml, props) => expect(readParaPropsXml(xml)).toEqual(props));

  it.each<[string | null, ParaProps, string]>([
    ['<w:pPr><w:pStyle w:val="BodyText"/><w:rPr><w:b/></w:rPr></w:pPr>', { styleId: 'BodyText' }, '<w:pPr><w:pStyle w:val="BodyText"/><w:rPr><w:b/></w:rPr></w:pPr>'],
    ['<w:pPr><w:pStyle w:val="BodyText"/><w:rPr><w:b/></w:rPr></w:pPr>', { styleId: 'BodyText', align: 'both' }, '<w:pPr><w:pStyle w:val="BodyText"/><w:jc w:val="both"/><w:rPr><w:b/></w:rPr></w:pPr>'],
    [null, { numId: '3', ilvl: 0 }, '<w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="3"/></w:numPr></w:pPr>'],
    ['<w:pPr><w:ind w:left="720" w:firstLine="0"/><w:sectPr/></w:pPr>', { indLeft: 1440, indFirstLine: 0 }, '<w:pPr><w:ind w:left="1440" w:firstLine="0"/><w:sectPr/></w:pPr>'],
    ['<w:pPr><w:jc w:val="center"/></w:pPr>', {}, ''],
  ])('writes %s with %o', (raw, props, xml) => {
    expect(writeParaProps(raw, props)).toBe(xml);
  });
});

describe('page setup of the last section', () => {
  const A4_LANDSCAPE = { width: 16838, height: 11906, top: 1134, right: 1134, bottom: 1134, left: 1134 };
  it.each([
    [
      '<w:sectPr w:rsidR="1"><w:headerReference w:type="default" r:id="rId9"/><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" w:footer="720" w:gutter="0"/><w:cols w:space="720"/></w:sectPr></w:body></w:document>',
      '<w:sectPr w:rsidR="1"><w:headerReference w:type="default" r:id="rId9"/><w:pgSz w:orient="landscape" w:w="16838" w:h="11906"/><w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134" w:header="720" w:footer="720" w:gutter="0"/><w:cols w:space="720"/></w:sectPr></w:body></w:document>',
    ],
    [
      '<w:sectPr><w:footerReference w:type="default" r:id="rId3"/><w:type w:val="nextPage"/><w:cols w:space="720"/></w:sectPr></w:body></w:document>',
      '<w:sectPr><w:footerReference w:type="default" r:id="rId3"/><w:type w:val="nextPage"/><w:pgSz w:orient="landscape" w:w="16838" w:h="11906"/><w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134"/><w:cols w:space="720"/></w:sectPr></w:body></w:document>',
    ],
    ['</w:body></w:document>', '<w:sectPr><w:pgSz w:orient="landscape" w:w="16838" w:h="11906"/><w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134"/></w:sectPr></w:body></w:document>'],
  ])('rewrites %s', (tail, out) => expect(withSection(tail, A4_LANDSCAPE)).toBe(out));
});

describe('styles on the page', () => {
  const stylesXml = `<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
    <w:style w:type="character" w:styleId="BodyTextChar"><w:name w:val="Body Text Char"/></w:style>
    <w:style w:type="character" w:styleId="VerbatimChar"><w:basedOn w:val="BodyTextChar"/><w:rPr><w:rFonts w:ascii="Consolas" w:hAnsi="Consolas"/><w:sz w:val="22"/></w:rPr></w:style>
    <w:style w:type="character" w:styleId="Hyperlink"><w:rPr><w:color w:val="4F81BD"/><w:u w:val="single"/></w:rPr></w:style>
  </w:styles>`;

  it('gives character styles their rules and a missing fixed-width face a fixed-width stand-in', () => {
    const css = styleCss(readStyles(stylesXml, null), '.doc');
    expect(css).toContain('.doc span[data-cstyle="VerbatimChar"]{font-family:"Consolas", "Liberation Mono", monospace;font-size:11pt}');
    expect(css).toContain('.doc span[data-cstyle="Hyperlink"]{color:#4F81BD;text-decoration:underline}');
    expect(css).not.toContain('BodyTextChar');
    expect(cssFontStack('Aptos')).toBe('"Aptos", sans-serif');
  });

  it('marks a run with its character style', () => {
    const span = DOMSerializer.fromSchema(schema).serializeNode(
      schema.text('x = 0', [schema.marks.run.create({ rPr: '<w:rPr><w:rStyle w:val="VerbatimChar"/></w:rPr>' })]),
    ) as HTMLElement;
    expect(span.querySelector('[data-cstyle]')?.getAttribute('data-cstyle') ?? span.getAttribute('data-cstyle')).toBe('VerbatimChar');
  });
});

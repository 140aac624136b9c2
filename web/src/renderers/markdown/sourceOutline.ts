/// The outline of the source, for the drop-down in the source toolbar. Parsing a long text whole
/// takes seconds, so the entries come from the line scan the reading view already runs (top-level
/// headings with their lines); only headings that carry inline syntax are parsed, one by one, for
/// their text.
import { cutChunks } from './blocks';
import { scannedHeadingTexts } from './documentView';
import type { SourceHeading } from './markdownTools';

/** The top-level headings of `text`, all depths, with their 1-based lines and their text. */
export function scanSourceHeadings(text: string): SourceHeading[] {
  const { chunks, scans } = cutChunks(text);
  const found: Array<{ depth: number; raw: string; line: number }> = [];
  scans.forEach((scan, i) => {
    for (const heading of scan.headings) found.push({ depth: heading.depth, raw: heading.raw, line: chunks[i].line + heading.at });
  });
  const texts = scannedHeadingTexts(found);
  return found.map((heading, i) => ({ depth: heading.depth, text: texts[i], line: heading.line }));
}

// A line that may open a heading: `#` marks, or `=`/`-` under a line of text.
const MAYBE_HEADING = /^ {0,3}#{1,6}(?:[ \t]|$)|[^\n]\n {0,3}(?:=+|-+)[ \t]*$/m;

/** Whether `text` may have a heading at all; cheap, and true for every text that has one. */
export function mayHaveHeadings(text: string): boolean {
  return MAYBE_HEADING.test(text);
}

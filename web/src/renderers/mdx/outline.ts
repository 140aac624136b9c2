/// The outline of an MDX source for the drawer: its ATX headings outside fenced code, front matter
/// and ESM lines, with their lines.
import type { SourceHeading, SourceOutline } from '../../editor/drawer/sourceDrawerTypes';

const HEADING = /^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$/;
const FENCE = /^ {0,3}(`{3,}|~{3,})/;

export function mdxHeadings(text: string): SourceHeading[] {
  const lines = text.split(/\r\n|\r|\n/);
  const out: SourceHeading[] = [];
  let fence: string | null = null;
  let start = 0;
  if (lines[0] === '---') {
    const end = lines.indexOf('---', 1);
    if (end > 0) start = end + 1;
  }
  for (let i = start; i < lines.length; i++) {
    const line = lines[i]!;
    const opened = FENCE.exec(line);
    if (fence) {
      if (opened && opened[1]!.startsWith(fence)) fence = null;
      continue;
    }
    if (opened) {
      fence = opened[1]!;
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) out.push({ depth: heading[1]!.length, text: (heading[2] ?? '').trim(), line: i + 1 });
  }
  return out;
}

export const MDX_OUTLINE: SourceOutline = {
  mayHaveHeadings: (text) => /^ {0,3}#{1,6}(?:[ \t]|$)/m.test(text),
  headings: mdxHeadings,
};

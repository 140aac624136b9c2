/// Between a run's properties and the editor's marks.
import { Mark } from 'prosemirror-model';
import type { RunProps } from './props';
import { schema } from './schema';

const m = schema.marks;

export function marksFor(rPr: string, props: RunProps, extra: readonly Mark[] = []): Mark[] {
  const marks: Mark[] = [m.run.create({ rPr }), ...extra];
  if (props.bold) marks.push(m.bold.create());
  if (props.italic) marks.push(m.italic.create());
  if (props.underline) marks.push(m.underline.create({ val: props.underline }));
  if (props.strike) marks.push(m.strike.create());
  if (props.vertAlign === 'superscript') marks.push(m.superscript.create());
  if (props.vertAlign === 'subscript') marks.push(m.subscript.create());
  if (props.color) marks.push(m.color.create({ rgb: props.color }));
  if (props.highlight) marks.push(m.highlight.create({ color: props.highlight }));
  if (props.fontFamily) marks.push(m.font.create({ family: props.fontFamily }));
  if (props.fontSize) marks.push(m.size.create({ halfPoints: props.fontSize }));
  return Mark.setFrom(marks) as Mark[];
}

/** The run properties that a set of marks says, with the original `w:rPr` text they came from. */
export function propsOfMarks(marks: readonly Mark[]): { rPr: string; props: RunProps } {
  const props: RunProps = {};
  let rPr = '';
  for (const mark of marks) {
    switch (mark.type.name) {
      case 'run':
        rPr = mark.attrs.rPr as string;
        break;
      case 'bold':
        props.bold = true;
        break;
      case 'italic':
        props.italic = true;
        break;
      case 'underline':
        props.underline = mark.attrs.val as string;
        break;
      case 'strike':
        props.strike = true;
        break;
      case 'superscript':
        props.vertAlign = 'superscript';
        break;
      case 'subscript':
        props.vertAlign = 'subscript';
        break;
      case 'color':
        props.color = mark.attrs.rgb as string;
        break;
      case 'highlight':
        props.highlight = mark.attrs.color as string;
        break;
      case 'font':
        props.fontFamily = mark.attrs.family as string;
        break;
      case 'size':
        props.fontSize = mark.attrs.halfPoints as number;
        break;
    }
  }
  return { rPr, props };
}

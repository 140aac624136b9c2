/// The status bar's counts of words, characters and reading time. A long text is counted a slice a
/// task, so that a large file never holds up a frame; its last counts finished (none at first)
/// stay until the new ones are.
import { useEffect, useState } from 'react';
import type { DocRecord, DocumentController } from '../../model/controller/DocumentController';
import { useEditText } from '../../model/controller/editStore';
import { countLabels, countsOf, countWords, START, statusLabels, type TextCounts } from './textCounts';

/** Texts up to this length are counted at once. */
const COUNT_AT_ONCE = 1 << 18;
const SLICE = 1 << 20;

/** Counts `text` a slice a task and hands the counts to `done`; the function returned stops it. */
function countInSlices(text: string, done: (counts: TextCounts) => void): () => void {
  let count = START;
  let timer = 0;
  const step = () => {
    count = countWords(text, count, count.at + SLICE);
    if (count.at < text.length) timer = window.setTimeout(step, 0);
    else done(countsOf(count.words, text.length));
  };
  timer = window.setTimeout(step, 0);
  return () => window.clearTimeout(timer);
}

export default function StatusCounts({ doc, controller }: { doc: DocRecord; controller: DocumentController }) {
  const text = useEditText(controller.edits, doc.path, doc.content);
  const long = text.length > COUNT_AT_ONCE;
  const [late, setLate] = useState<TextCounts | null>(null);
  useEffect(() => (long ? countInSlices(text, setLate) : undefined), [long, text]);
  const [words, chars, minutes] = long ? (late ? countLabels(late) : []) : statusLabels(text);
  return (
    <div className="pk-status-counts" data-pk-status-counts="">
      <span>{words}</span>
      <span>{chars}</span>
      <span>{minutes}</span>
    </div>
  );
}

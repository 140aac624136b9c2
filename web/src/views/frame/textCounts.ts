/// The status bar's counts: words (runs of anything but white space), characters and minutes of
/// reading. Counted in place, as the text may be megabytes long, and in slices where it is.
export interface TextCounts {
  words: number;
  chars: number;
  minutes: number;
}

/** A count under way: the words before `at`, and whether `at` is inside one. */
export interface WordCount {
  at: number;
  words: number;
  inWord: boolean;
}

export const START: WordCount = { at: 0, words: 0, inWord: false };

// The white space of `\s` (and of `trim`).
function isSpace(c: number): boolean {
  return (
    c === 32 || (c >= 9 && c <= 13) || c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 || c === 0x2029 || c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff
  );
}

/** Counts on from `count` up to `until`. */
export function countWords(text: string, count: WordCount, until: number): WordCount {
  let { words, inWord } = count;
  const end = Math.min(until, text.length);
  for (let i = count.at; i < end; i += 1) {
    const space = isSpace(text.charCodeAt(i));
    if (!space && !inWord) words += 1;
    inWord = !space;
  }
  return { at: end, words, inWord };
}

export const countsOf = (words: number, chars: number): TextCounts => ({ words, chars, minutes: words === 0 ? 0 : Math.max(1, Math.round(words / 230)) });

export function textCounts(text: string): TextCounts {
  return countsOf(countWords(text, START, text.length).words, text.length);
}

export function countLabels({ words, chars, minutes }: TextCounts, locale?: string): [string, string, string] {
  const n = (value: number) => value.toLocaleString(locale);
  return [`${n(words)} words`, `${n(chars)} chars`, `~${n(minutes)} min read`];
}

export function statusLabels(text: string, locale?: string): [string, string, string] {
  return countLabels(textCounts(text), locale);
}

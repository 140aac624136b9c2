/// Names proposed in the save dialog: a draft's name comes from its first words, made safe for
/// every file system the file might be copied to.
import { draftTitle } from './rules';

const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;
const MAX_NAME = 50;

/** A title turned into a file name without extension, or null when nothing usable is left. */
export function safeName(title: string): string | null {
  let name = Array.from(title)
    .filter((ch) => ch.charCodeAt(0) >= 32)
    .join('')
    .replace(/[\\/:*?"<>|]/g, '')
    .replace(/\s+/g, ' ')
    .replace(/^[. ]+|[. ]+$/g, '');
  if (name.length > MAX_NAME) name = name.slice(0, MAX_NAME).replace(/[. ]+$/, '');
  if (name === '' || RESERVED.test(name)) return null;
  return name;
}

/** The name proposed for a draft holding `text`, with the extension `ext`. */
export function draftFileName(text: string, ext: string): string {
  const name = safeName(draftTitle(text));
  return `${name === null || name === 'Untitled' ? 'untitled' : name}.${ext}`;
}

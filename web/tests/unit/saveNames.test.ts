import { describe, expect, it } from 'vitest';
import { draftFileName, safeName } from '../../src/model/saveNames';

describe('names proposed for drafts', () => {
  it.each([
    ['Meeting notes: Q3 plan', 'txt', 'Meeting notes.txt'],
    ['CON', 'txt', 'untitled.txt'],
    ['lpt9', 'md', 'untitled.md'],
    ['COM10 port', 'txt', 'COM10 port.txt'],
    ['', 'md', 'untitled.md'],
    ['   \n\t ', 'txt', 'untitled.txt'],
    ['Untitled', 'txt', 'untitled.txt'],
    ['a/b\\c *?"<>|', 'mdx', 'abc.mdx'],
    ['...hidden. thing...', 'txt', 'hidden. thing.txt'],
    ['"::"', 'txt', 'untitled.txt'],
    ['Supercalifragilisticexpialidocious-and-more words', 'txt', 'Supercalifragilisticexpialid….txt'],
  ])('%j as %s → %s', (text, ext, name) => {
    expect(draftFileName(text, ext)).toBe(name);
  });

  it('drops control characters, collapses spaces and cuts long names at 50 without trailing dots', () => {
    // Tabs are control characters too: they go before white space is collapsed.
    expect(safeName('a\u0001b\u001f  c   d\te')).toBe('ab c de');
    expect(safeName(`${'x'.repeat(48)}. .tail`)).toBe('x'.repeat(48));
    expect(safeName('nul')).toBeNull();
    expect(safeName('nul.txt')).toBe('nul.txt');
  });
});

import { describe, expect, it } from 'vitest';
import { locateSource, textRanges } from '../../../src/renderers/html/viewSource';
import type { ContextTarget } from '../../../src/renderers/html/messages';

const target = (fields: Partial<ContextTarget>): ContextTarget => ({ text: '', tagName: '', id: '', classNames: [], href: '', src: '', ...fields });

const PAGE = `<!doctype html>
<html><head><title>Guide</title><style>p { color: red } /* Install */</style>
<script>const label = "Install the tool";</script></head>
<body>
<!-- <p>Install the tool</p> -->
<h1 id="top" class="title main">Install</h1>
<p class="note">Install the tool with the package manager.</p>
<p class="note lead">Fish &amp; chips<br>served hot</p>
<img src="a.png"><p>Install</p>
<template><p>Install the tool</p></template>
</body></html>`;

describe('View source', () => {
  const ranges = textRanges(PAGE);
  const select = (t: ContextTarget) => {
    const found = locateSource(ranges, t);
    return found && PAGE.slice(found.start, found.end);
  };

  it('splits the text between tags, skipping scripts, styles, templates, comments and blanks', () => {
    expect(ranges.map((r) => r.collapsed)).toEqual(['Guide', 'Install', 'Install the tool with the package manager.', 'Fish & chips', 'served hot', 'Install']);
    expect(ranges[1]).toMatchObject({ tagName: 'h1', id: 'top', classes: ['title', 'main'] });
    // The void img does not stay open: the last paragraph is inside body's p, not img.
    expect(ranges[5]!.tagName).toBe('p');
  });

  it.each([
    ['an exact text with the same id wins', target({ text: 'Install', tagName: 'h1', id: 'top', classNames: ['title'] }), 'Install', 1],
    ['an exact text beats a containing one', target({ text: 'Install', tagName: 'p' }), 'Install', 5],
    ['the paragraph that contains the text', target({ text: 'the package manager', tagName: 'p', classNames: ['note'] }), 'the package manager', 2],
    ['case is ignored when the exact text is absent', target({ text: 'THE PACKAGE', tagName: 'p' }), 'the package', 2],
    ['decoded character references match', target({ text: 'Fish & chips', tagName: 'p', classNames: ['note', 'lead'] }), 'Fish &amp; chips', 3],
  ])('%s', (_name, t, selected, rangeIndex) => {
    expect(select(t)).toBe(selected);
    const found = locateSource(ranges, t)!;
    expect(found.start).toBeGreaterThanOrEqual(ranges[rangeIndex]!.start);
    expect(found.end).toBeLessThanOrEqual(ranges[rangeIndex]!.end);
  });

  it('selects nothing when no range scores', () => {
    expect(locateSource(ranges, target({ text: 'nowhere to be found' }))).toBeNull();
  });
});

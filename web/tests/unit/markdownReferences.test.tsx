import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it } from 'vitest';
import { BlockDocument } from '../../src/renderers/markdown/blocks';
import { buildDocumentView, type DocumentView } from '../../src/renderers/markdown/documentView';
import { NodeBlock, RenderContext, RenderStore } from '../../src/renderers/markdown/MarkdownRenderer';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function viewOf(source: string, previous?: { doc: BlockDocument; view: DocumentView }) {
  const doc = new BlockDocument(source, previous?.doc);
  doc.advance(Number.POSITIVE_INFINITY);
  return { doc, view: buildDocumentView(doc, previous?.view) };
}

/** What the reading view shows: each block's text, and every link and image with its address. */
function rendered(view: DocumentView) {
  const store = new RenderStore({ footnotes: view.footnotes, numbers: view.numbers, definitions: view.definitions, slugs: view.slugs, headings: view.headings });
  const host = document.createElement('div');
  const root = createRoot(host);
  act(() =>
    root.render(
      <RenderContext.Provider value={store}>
        {view.items.map((item) => (item.kind === 'node' ? <NodeBlock key={item.key} node={item.node} line={item.line} /> : null))}
      </RenderContext.Provider>,
    ),
  );
  const out = {
    blocks: [...host.querySelectorAll('.pk-md-block')].map((b) => b.textContent!.trim()).filter((t) => t !== ''),
    links: [...host.querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('href'), a.getAttribute('title')]),
    images: [...host.querySelectorAll('img')].map((img) => [img.getAttribute('alt'), img.getAttribute('src')]),
  };
  act(() => root.unmount());
  return out;
}

const show = (source: string) => rendered(viewOf(source).view);

describe('reference links in the reading view', () => {
  // Blocks separated by a blank line are parsed in separate runs; a definition with the paragraph
  // after it, or one inside a list item, shares a run with its use.
  it.each([
    [
      'collapsed, defined at the end in later runs',
      'Please read the file [INSTALL][] for installation instructions.\n\nSee [Documentation/gittutorial.txt][] to get started.\n\n' +
        '[INSTALL]: INSTALL\n[Documentation/gittutorial.txt]: Documentation/gittutorial.txt\n',
      'Please read the file [INSTALL](INSTALL) for installation instructions.\n\nSee [Documentation/gittutorial.txt](Documentation/gittutorial.txt) to get started.\n',
    ],
    ['full, defined in an earlier run, label case folded', '[home]: https://example.com/ "Home page"\n\nGo [back][Home].', 'Go [back](https://example.com/ "Home page").'],
    ['shortcut, defined just before in the same run', '[guide]: docs/guide.md\nRead the [guide].', 'Read the [guide](docs/guide.md).'],
    ['collapsed, defined after in the same run', '- Read [notes][].\n\n  [notes]: NOTES\n', '- Read [notes](NOTES).\n'],
    ['the first of two definitions counts', 'See [x].\n\n[x]: /first\n\n[X]: /second\n', 'See [x](/first).'],
    ['undefined labels stay literal text', 'See [nope][] and [text][nope] and [nope].\n\n[other]: /x\n', 'See [nope][] and [text][nope] and [nope].'],
    ['image reference defined in a later run', 'Logo: ![the logo][img]\n\n[img]: logo.png\n', 'Logo: ![the logo](logo.png)\n'],
  ])('%s: shows as the inline form does', (_, source, inline) => {
    const shown = show(source);
    expect(shown).toEqual(show(inline));
    expect(shown.blocks.length).toBeGreaterThan(0);
  });

  it('follows a definition edited in another run without re-parsing the reference', () => {
    const before = viewOf('Read [the notes][n].\n\nMore text.\n\n[n]: old.md\n');
    const after = viewOf('Read [the notes][n].\n\nMore text.\n\n[n]: new.md\n', before);
    expect(after.doc.parsed[0]).toBe(before.doc.parsed[0]);
    expect(rendered(after.view).links).toEqual([['the notes', 'new.md', 'Ctrl+Click to follow link']]);
  });
});

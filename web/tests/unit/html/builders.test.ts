import { describe, expect, it } from 'vitest';
import { ASSET_BUDGET, inlineLocalAssets, type AssetReader } from '../../../src/renderers/html/inline';
import { blankPreviewPage, buildInteractivePreview, buildStaticPreview } from '../../../src/renderers/html/preview';
import { isRelativeReference } from '../../../src/renderers/html/references';

// A site on a map of paths, resolved the way the host resolves them: against the page's folder,
// refusing anything that climbs out of the root.
function site(files: Record<string, string>, reads: string[] = []): AssetReader {
  const resolve = (page: string, reference: string) => {
    const parts = page.split('/').slice(0, -1);
    for (const part of reference.split(/[?#]/)[0]!.split('/')) {
      if (part === '..') parts.pop();
      else if (part && part !== '.') parts.push(part);
    }
    return parts.join('/');
  };
  const find = (page: string, reference: string) => {
    reads.push(reference);
    const path = resolve(page, reference);
    return path.startsWith('/site/docs/') && path in files ? files[path]! : null;
  };
  const mime = (path: string) => (path.endsWith('.css') ? 'text/css' : path.endsWith('.svg') ? 'image/svg+xml' : 'image/png');
  return {
    asset: async (page, reference) => {
      const body = find(page, reference);
      return body === null ? null : { mime: mime(reference), base64: btoa(body) };
    },
    script: async (page, reference) => find(page, reference),
  };
}

const PAGE = '/site/docs/index.html';
const ROOT = '/site/docs/index.html';
const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html');

describe('relative references', () => {
  it.each([
    ['img/a.png', true],
    ['  ../b.css ', true],
    ['a.html?x=1#top', true],
    ['', false],
    ['   ', false],
    ['https://example.org/a.png', false],
    ['data:image/png;base64,AAAA', false],
    ['C:/x.png', false],
    ['//cdn.example.org/a.js', false],
    ['/etc/passwd', false],
    ['#section', false],
    ['?q=1', false],
  ])('%j is relative: %s', (reference, expected) => {
    expect(isRelativeReference(reference)).toBe(expected);
  });
});

describe('inlining local assets', () => {
  const files = {
    '/site/docs/img/logo.png': 'PNG-BYTES',
    '/site/docs/css/base.css': '.base { background: url(../img/logo.png) }',
    '/site/docs/css/theme.css': '@import url("base.css?1"); @import "print.css" print; body { background: url("../img/logo.png") } .x { background: URL( ../img/logo.png ) } .y { background: url(https://x.org/a.png) }',
    '/site/docs/media/clip.webm': 'WEBM',
    '/site/docs/css/print.css': '.printed { color: black }',
  };

  it('turns local images, media and style sheets into data addresses, leaving absolute and schemed sources alone', async () => {
    const html = `<html><head><link rel="stylesheet" href="css/theme.css?v=2022.1"><link rel="stylesheet" href="css/missing.css"></head><body>
      <img id="a" src="img/logo.png"><img id="b" src="img/nope.png" alt="The missing diagram">
      <img id="c" src="/abs/logo.png"><img id="d" src="https://example.org/x.png"><img id="e" src="shots/gone.png?v=2">
      <video id="v" src="media/clip.webm?t=3"></video><audio id="m" src="media/none.ogg"></audio></body></html>`;
    const doc = parse(await inlineLocalAssets(html, PAGE, ROOT, site(files)));
    expect(doc.getElementById('a')!.getAttribute('src')).toBe(`data:image/png;base64,${btoa('PNG-BYTES')}`);
    const missing = doc.getElementById('b')!;
    expect(missing.getAttribute('data-pk-missing-src')).toBe('img/nope.png');
    const picture = decodeURIComponent(missing.getAttribute('src')!.replace('data:image/svg+xml;charset=utf-8,', ''));
    expect(picture).toContain('Image not found');
    expect(picture).toContain('The missing diagram');
    expect(picture).toContain('aria-label="Missing image"');
    // Without alt text the picture names the file, not its query.
    expect(decodeURIComponent(doc.getElementById('e')!.getAttribute('src')!)).toContain('>gone.png<');
    expect(doc.getElementById('c')!.getAttribute('src')).toBe('/abs/logo.png');
    expect(doc.getElementById('d')!.getAttribute('src')).toBe('https://example.org/x.png');
    expect(doc.getElementById('v')!.getAttribute('src')).toBe(`data:image/png;base64,${btoa('WEBM')}`);
    expect(doc.getElementById('m')!.getAttribute('src')).toBe('media/none.ogg');
    // The style sheet in css/ refers one folder up: resolved against its own folder.
    const styles = doc.querySelectorAll('style[data-pk-inlined]');
    expect(styles).toHaveLength(1);
    const css = styles[0]!.textContent!;
    // Its imports are inlined too (the policy loads no style sheet from a data address).
    expect(css).not.toContain('@import');
    expect(css).toContain('@media print {');
    expect(css.match(/url\("data:image\/png;base64,/g)).toHaveLength(3);
    expect(css).toContain('url(https://x.org/a.png)');
    expect(doc.querySelectorAll('link')).toHaveLength(0);
  });

  it('reads at most the budget and leaves the rest as written; no page path means no change', async () => {
    const reads: string[] = [];
    const images = Array.from({ length: ASSET_BUDGET + 5 }, (_, i) => `<img src="img/${i}.png">`).join('');
    const doc = parse(await inlineLocalAssets(`<body>${images}</body>`, PAGE, ROOT, site({}, reads)));
    expect(reads).toHaveLength(ASSET_BUDGET);
    const last = doc.querySelectorAll('img')[ASSET_BUDGET + 2]!;
    expect(last.getAttribute('src')).toBe(`img/${ASSET_BUDGET + 2}.png`);
    expect(await inlineLocalAssets('<p onclick="x()">hi', null, null, site({}))).toBe('<p onclick="x()">hi');
  });
});

describe('the static preview', () => {
  it('removes every script and event handler and carries the policy, viewport and highlight styles', async () => {
    const html = `<!doctype html><html><head><title>T</title><script>window.bad=1</script><meta http-equiv="refresh" content="0;url=file:///etc/passwd"></head>
      <body><p id="p" onclick="steal()" onmouseover="x()">Hello</p><script src="app.js"></script><iframe src="x.html"></iframe><form><input></form></body></html>`;
    const out = await buildStaticPreview(html, PAGE, ROOT, site({ '/site/docs/app.js': 'x' }));
    const doc = parse(out);
    expect(doc.querySelectorAll('script, iframe, form, object, embed')).toHaveLength(0);
    expect(doc.getElementById('p')!.getAttributeNames()).toEqual(['id']);
    expect(out).not.toContain('refresh');
    const policy = doc.querySelector('meta[http-equiv="Content-Security-Policy"]')!.getAttribute('content')!;
    expect(policy).toContain("default-src 'none'");
    expect(policy).not.toContain('script-src');
    expect(doc.querySelector('meta[name="viewport"]')).not.toBeNull();
    expect(out).toContain('.pk-find-span-active');
    expect(out.indexOf('Content-Security-Policy')).toBeLessThan(out.indexOf('<title>'));
  });
});

describe('the interactive preview', () => {
  const files = {
    '/site/docs/js/app.js': 'window.app = 1;',
    '/site/docs/js/mod.js': 'export const x = 1;',
    '/site/outside.js': 'window.outside = 1;',
  };
  const html = `<html><head><META HTTP-EQUIV="Refresh" content="1"><meta http-equiv="refresh" content="5"></head><body>
    <script>window.inline = true</script>
    <script id="classic" src="js/app.js?v=1" defer data-x="y"></script>
    <script id="typed" type="Text/JavaScript" src="js/app.js"></script>
    <script id="module" type="module" src="js/mod.js"></script>
    <script id="net" src="https://cdn.example.org/lib.js"></script>
    <script id="proto" src="//cdn.example.org/lib.js"></script>
    <script id="gone" src="js/none.js"></script>
    <script id="abs" src="/usr/share/x.js"></script>
    <script id="out" src="../outside.js"></script>
    <p onclick="go()">x</p></body></html>`;

  it('inlines local classic scripts, keeps inline and network ones, blocks the rest and removes refresh', async () => {
    const out = await buildInteractivePreview(html, PAGE, 'session-1', ROOT, { reader: site(files) });
    const doc = parse(out);
    expect(doc.querySelectorAll('meta[http-equiv]')).toHaveLength(1);
    expect(doc.head.firstElementChild!.getAttribute('http-equiv')).toBe('Content-Security-Policy');
    const classic = doc.getElementById('classic')!;
    expect(classic.hasAttribute('src')).toBe(false);
    expect(classic.textContent).toBe('window.app = 1;');
    expect(classic.getAttribute('data-pk-inlined-script')).toBe('js/app.js?v=1');
    expect(classic.getAttribute('data-x')).toBe('y');
    expect(classic.hasAttribute('defer')).toBe(true);
    expect(doc.getElementById('typed')!.textContent).toBe('window.app = 1;');
    const blocked = Array.from(doc.querySelectorAll('script[data-pk-blocked-script]')).map((s) => [s.getAttribute('data-pk-blocked-script'), s.textContent]);
    expect(blocked).toEqual([
      ['blocked source', ''],
      ['unreadable source', ''],
      ['blocked source', ''],
      ['unreadable source', ''],
    ]);
    expect(doc.getElementById('net')!.getAttribute('src')).toBe('https://cdn.example.org/lib.js');
    expect(doc.getElementById('proto')!.getAttribute('src')).toBe('//cdn.example.org/lib.js');
    expect(out).toContain('window.inline = true');
    expect(doc.querySelector('p')!.getAttribute('onclick')).toBe('go()');
    const runtime = doc.querySelector('script[data-pk-link-bridge]')!;
    expect(runtime.textContent).toContain('"session-1"');
    expect(doc.body.lastElementChild).toBe(runtime);
  });

  it('adds a head and viewport when missing, and the fragment or scroll script', async () => {
    const withFragment = parse(await buildInteractivePreview('<p>x</p>', PAGE, 's', ROOT, { fragment: 'part-2', scrollY: 300, reader: site({}) }));
    expect(withFragment.querySelector('meta[name="viewport"]')).not.toBeNull();
    expect(withFragment.querySelector('script[data-pk-scroll]')!.textContent).toContain('"part-2"');
    expect(withFragment.querySelector('script[data-pk-scroll-y]')).toBeNull();
    const withScroll = parse(await buildInteractivePreview('<html><head><meta name="VIEWPORT" content="width=500"></head><body>x</body></html>', PAGE, 's', ROOT, { scrollY: 300, reader: site({}) }));
    expect(withScroll.querySelectorAll('meta[name]')).toHaveLength(1);
    expect(withScroll.querySelector('script[data-pk-scroll-y]')!.textContent).toContain('300');
    const atTop = parse(await buildInteractivePreview('<p>x</p>', PAGE, 's', ROOT, { reader: site({}) }));
    expect(atTop.querySelector('script[data-pk-scroll], script[data-pk-scroll-y]')).toBeNull();
  });

  it('the runtime script parses as JavaScript on its own', async () => {
    const doc = parse(await buildInteractivePreview('<p>x</p>', PAGE, 'abc', ROOT, { reader: site({}) }));
    expect(() => new Function(doc.querySelector('script[data-pk-link-bridge]')!.textContent!)).not.toThrow();
  });
});

it('the blank page has only the viewport and an unmargined body', () => {
  const doc = parse(blankPreviewPage({ line: '#000', copper: '#000', panel: '#000', paper: '#000', ink: '#123456' }));
  expect(doc.head.children).toHaveLength(1);
  expect(doc.body.getAttribute('style')).toContain('background:#123456');
  expect(doc.body.getAttribute('style')).toContain('margin:0');
});

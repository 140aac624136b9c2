// The interface's layers, kept by one lint rule. Each folder of src/ may import only the layers
// listed for it below; a renderer folder may not import another renderer, and outside host/ only
// its public module (index) and its port reach the host.
import { dirname, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const SRC = resolve(dirname(fileURLToPath(import.meta.url)), '../src');

/**
 * Where a file sits: its layer (the first folder under src/), and for host/ whether it is the
 * public surface, for renderers/ which folder (or the shared registry and types).
 */
function place(file) {
  const rel = relative(SRC, file);
  if (rel.startsWith('..') || rel === '') return null;
  const parts = rel.split(sep);
  // A folder itself ("../host") is its index module.
  const layer = parts.length > 1 || !/\.[a-z]+$/.test(parts[0]) ? parts[0] : '.';
  const stem = parts.slice(1).join('/').replace(/\.(tsx?|jsx?|mjs)$/, '');
  if (layer === 'host') return { layer, kind: stem === '' || stem === 'index' || stem === 'port' ? 'public' : 'bridge', stem };
  if (layer === 'renderers') {
    const shared = parts.length === 2;
    return { layer, kind: shared ? stem : parts[1], stem };
  }
  return { layer, kind: stem, stem };
}

const PURE_MODEL = new Set(['format', 'document', 'text']);

/** Why `from` may not import `to`, or null when it may. */
function refusal(from, to) {
  if (to.layer === from.layer && from.layer !== 'renderers' && from.layer !== 'host') return null;
  switch (from.layer) {
    case 'generated':
      return 'generated code imports nothing of the interface';
    case 'host':
      if (to.layer === 'host' || to.layer === 'generated') return null;
      if (to.layer === 'model' && PURE_MODEL.has(to.stem)) return null;
      return `host/ may import only generated/ and model/{${[...PURE_MODEL].join(',')}}`;
    case 'renderers': {
      if (['generated', 'model', 'styles', 'editor', 'find', 'wordEditor'].includes(to.layer)) return null;
      if (to.layer === 'host') return to.kind === 'public' ? null : 'renderers reach the host only through host/index or host/port, never the bridge';
      // The generic controls of views/kit are made to be shared with the renderers; the rest of views/ is the shell.
      if (to.layer === 'views' && to.stem.startsWith('kit/')) return null;
      if (to.layer === 'renderers') {
        if (from.kind === 'registry' || from.kind === 'types') return to.kind === 'types' || to.kind === 'registry' ? null : 'the registry finds renderer folders by their index modules, not by imports';
        if (to.kind === from.kind || to.kind === 'types') return null;
        return `a renderer may not import another renderer (${from.kind} -> ${to.kind})`;
      }
      return `a renderer may not import ${to.layer}/ (the shell): it gets what it needs by its props`;
    }
    case 'model':
      if (['generated', 'styles'].includes(to.layer)) return null;
      if (to.layer === 'host') return to.kind === 'public' ? null : 'the model reaches the host only through host/index or host/port, never the bridge';
      return `the model may not import ${to.layer}/`;
    case 'views':
      if (['generated', 'model', 'styles', 'find'].includes(to.layer)) return null;
      if (to.layer === 'host') return to.kind === 'public' ? null : 'a view reaches the host only through host/index or host/port, never the bridge';
      if (to.layer === 'renderers') return to.kind === 'registry' ? null : 'views reach renderers only through renderers/registry';
      return `a view may not import ${to.layer}/`;
    case 'app':
      if (['generated', 'model', 'styles', 'views', 'app'].includes(to.layer)) return null;
      if (to.layer === 'host') return to.kind === 'public' ? null : 'app/ reaches the host only through host/index or host/port, never the bridge';
      if (to.layer === 'renderers') return to.kind === 'registry' ? null : 'app/ reaches renderers only through renderers/registry';
      return `app/ may not import ${to.layer}/`;
    case 'boot':
      return null;
    case 'wordEditor':
      // The Word document component stands alone: usable without the rest of the interface.
      return 'wordEditor/ imports nothing of the interface (it stands alone)';
    case 'editor':
      // The shared editor: renderers use it, and it uses only the model, the find helpers and the control kit.
      if (['generated', 'model', 'styles', 'find'].includes(to.layer)) return null;
      if (to.layer === 'host') return to.kind === 'public' ? null : 'editor/ reaches the host only through host/index or host/port';
      if (to.layer === 'views' && to.stem.startsWith('kit/')) return null;
      return `editor/ may not import ${to.layer}/ (only the model, find/ and views/kit)`;
    default:
      // Feature folders (find/, editor/, ...) sit beside the views: no renderers, no bridge.
      if (to.layer === 'renderers') return `${from.layer}/ may not import renderers`;
      if (to.layer === 'host' && to.kind !== 'public') return `${from.layer}/ reaches the host only through host/index or host/port`;
      if (to.layer === 'app' || to.layer === 'boot') return `${from.layer}/ may not import ${to.layer}/`;
      return null;
  }
}

const rule = {
  meta: {
    type: 'problem',
    docs: { description: 'Keeps the imports between the layer folders of src/ in their allowed directions.' },
    messages: { layer: 'Bad layering: {{file}} may not import "{{source}}": {{why}}.' },
    schema: [],
  },
  create(context) {
    const file = context.physicalFilename ?? context.filename;
    const from = place(file);
    if (!from) return {};
    const check = (node, source) => {
      if (!source || typeof source.value !== 'string' || !source.value.startsWith('.')) return;
      const to = place(resolve(dirname(file), source.value));
      if (!to) return;
      const why = refusal(from, to);
      if (why) context.report({ node, messageId: 'layer', data: { file: relative(SRC, file), source: source.value, why } });
    };
    return {
      ImportDeclaration: (node) => check(node, node.source),
      ExportNamedDeclaration: (node) => check(node, node.source),
      ExportAllDeclaration: (node) => check(node, node.source),
      ImportExpression: (node) => check(node, node.source.type === 'Literal' ? node.source : null),
    };
  },
};

export default { rules: { layers: rule } };

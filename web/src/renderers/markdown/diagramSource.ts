/// Which fenced code blocks are diagrams, and the diagram text they stand for.

interface DiagramFence {
  langs: string[];
  /** Keyword the text must start with; null means the text is used as is. */
  keyword: string | null;
  header: string;
  /** stateDiagram-v2 starts with stateDiagram, so no word boundary is required there. */
  boundary: boolean;
}

const FENCES: DiagramFence[] = [
  { langs: ['mermaid', 'mmd'], keyword: null, header: '', boundary: true },
  { langs: ['flowchart', 'graph'], keyword: 'flowchart|graph', header: 'flowchart TD', boundary: true },
  { langs: ['sequence'], keyword: 'sequenceDiagram', header: 'sequenceDiagram', boundary: true },
  { langs: ['classdiagram', 'class'], keyword: 'classDiagram', header: 'classDiagram', boundary: true },
  { langs: ['statediagram', 'state'], keyword: 'stateDiagram', header: 'stateDiagram-v2', boundary: false },
  { langs: ['erdiagram', 'er'], keyword: 'erDiagram', header: 'erDiagram', boundary: true },
  { langs: ['journey'], keyword: 'journey', header: 'journey', boundary: true },
  { langs: ['gantt'], keyword: 'gantt', header: 'gantt', boundary: true },
  { langs: ['pie'], keyword: 'pie', header: 'pie', boundary: true },
  { langs: ['gitgraph', 'git'], keyword: 'gitGraph', header: 'gitGraph', boundary: true },
  { langs: ['mindmap'], keyword: 'mindmap', header: 'mindmap', boundary: true },
  { langs: ['timeline'], keyword: 'timeline', header: 'timeline', boundary: true },
  { langs: ['quadrant', 'quadrantchart'], keyword: 'quadrantChart', header: 'quadrantChart', boundary: true },
  { langs: ['requirement', 'requirementdiagram'], keyword: 'requirementDiagram', header: 'requirementDiagram', boundary: true },
  { langs: ['sankey'], keyword: 'sankey-beta', header: 'sankey-beta', boundary: true },
  { langs: ['xy', 'xychart'], keyword: 'xychart-beta', header: 'xychart-beta', boundary: true },
  { langs: ['block'], keyword: 'block-beta', header: 'block-beta', boundary: true },
  { langs: ['packet'], keyword: 'packet-beta', header: 'packet-beta', boundary: true },
];

const BY_LANG = new Map<string, { fence: DiagramFence; test: RegExp | null }>();
for (const fence of FENCES) {
  const test = fence.keyword === null ? null : new RegExp(`^\\s*(?:${fence.keyword})${fence.boundary ? '\\b' : ''}`, 'i');
  for (const lang of fence.langs) BY_LANG.set(lang, { fence, test });
}

/** The diagram text of a fence, or null when the fence is not a diagram. */
export function resolveDiagramSource(lang: string | null | undefined, code: string): string | null {
  const entry = BY_LANG.get((lang ?? '').toLowerCase());
  if (!entry) return null;
  if (!entry.test || entry.test.test(code)) return code;
  return `${entry.fence.header}\n${code}`;
}

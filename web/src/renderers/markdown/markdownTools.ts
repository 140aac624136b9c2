/// Authoring helpers for the Markdown source: the outline here; the table and diagram helpers live
/// with the editor's Markdown toolbar and are re-exported.
import type { SourceHeading } from '../../editor/drawer/sourceDrawerTypes';
import { nodeText, parseMarkdown, startLine } from './parse';

export type { SourceHeading };

/** Every top-level heading (depths 1 to 6) with its source line. */
export function extractSourceHeadings(text: string): SourceHeading[] {
  const out: SourceHeading[] = [];
  for (const node of parseMarkdown(text).children) {
    const line = startLine(node);
    if (node.type === 'heading' && line !== null) out.push({ depth: node.depth, text: nodeText(node), line });
  }
  return out;
}

/** The start line of the first node that has one. */
export function firstSourceLine(nodes: ReadonlyArray<{ position?: { start?: { line?: number } } }>): number | null {
  for (const node of nodes) {
    const line = startLine(node);
    if (line !== null) return line;
  }
  return null;
}

export { formatMarkdownTables, markdownTableTemplate, mermaidFence, mermaidTemplates, type MermaidTemplate } from '../../editor/markdownAuthoring';

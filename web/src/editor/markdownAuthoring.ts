/// Authoring helpers the Markdown toolbar inserts: the table template and formatter, and the diagram
/// templates with their fence.

const tableRow = (cells: string[]) => `| ${cells.join(' | ')} |`;

export function markdownTableTemplate(rows = 3, cols = 3): string {
  const header = Array.from({ length: cols }, (_, i) => `Column ${i + 1}`);
  const lines = [tableRow(header), tableRow(header.map(() => '---'))];
  for (let r = 0; r < Math.max(1, rows - 1); r += 1) lines.push(tableRow(header.map(() => 'Cell')));
  return `${lines.join('\n')}\n`;
}

const isTableLine = (line: string) => {
  const t = line.trim();
  return t.length >= 2 && t.startsWith('|') && t.endsWith('|');
};

const splitCells = (line: string) => line.trim().slice(1, -1).split('|').map((cell) => cell.trim());
const SEPARATOR_CELL = /^:?-{3,}:?$/;
const isSeparatorLine = (line: string) => isTableLine(line) && splitCells(line).every((cell) => SEPARATOR_CELL.test(cell));

/** Pads every pipe table so that its columns line up; the separator row is rebuilt to the column widths. */
export function formatMarkdownTables(text: string): string {
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  let i = 0;
  while (i < lines.length) {
    if (!isSeparatorLine(lines[i])) {
      i += 1;
      continue;
    }
    const start = i > 0 && isTableLine(lines[i - 1]) ? i - 1 : i;
    let end = i + 1;
    while (end < lines.length && isTableLine(lines[end])) end += 1;
    if (end - start >= 2) {
      const rows = lines.slice(start, end).map(splitCells);
      const columns = Math.max(...rows.map((row) => row.length));
      const widths = Array.from({ length: columns }, (_, col) => Math.max(3, ...rows.map((row) => (row[col] ?? '').length)));
      rows.forEach((row, r) => {
        const cells = widths.map((width, col) => {
          const cell = row[col] ?? '';
          if (r === 1 && SEPARATOR_CELL.test(cell)) {
            const left = cell.startsWith(':') ? ':' : '';
            const right = cell.endsWith(':') ? ':' : '';
            return left + '-'.repeat(Math.max(3, width - left.length - right.length)) + right;
          }
          return cell.padEnd(width, ' ');
        });
        lines[start + r] = tableRow(cells);
      });
    }
    i = end;
  }
  return lines.join('\n');
}

export interface MermaidTemplate {
  label: string;
  code: string;
}

// Lines after the first get two spaces; entries starting with '>' sit one level deeper (four).
function template(label: string, ...lines: string[]): MermaidTemplate {
  const code = lines
    .map((line, index) => {
      if (index === 0) return line;
      return line.startsWith('>') ? `    ${line.slice(1)}` : `  ${line}`;
    })
    .join('\n');
  return { label, code };
}

export const mermaidTemplates: readonly MermaidTemplate[] = [
  template('Flowchart', 'flowchart TD', 'Start([Start]) --> Step[Review document]', 'Step --> Done([Done])'),
  template('Sequence', 'sequenceDiagram', 'participant User', 'participant Paperlark', 'User->>Paperlark: Open Markdown', 'Paperlark-->>User: Render preview'),
  template('Class', 'classDiagram', 'class Document {', '>+path', '>+format', '}', 'class Preview', 'Document --> Preview'),
  template('State', 'stateDiagram-v2', '[*] --> Preview', 'Preview --> Source', 'Source --> Preview'),
  template('ER', 'erDiagram', 'DOCUMENT ||--o{ HEADING : contains', 'DOCUMENT {', '>string path', '>string format', '}'),
  template('Journey', 'journey', 'title Review a document', 'section Open', '>Pick file: 5: User', 'section Inspect', '>Compare source and preview: 5: User'),
  template('Gantt', 'gantt', 'title Launch checklist', 'dateFormat  YYYY-MM-DD', 'section Build', 'Markdown QA :done, 2026-06-14, 1d', 'Release :active, 2026-06-15, 1d'),
  template('Pie', 'pie title Document mix', '"Markdown" : 40', '"PDF" : 30', '"DOCX" : 20', '"Images" : 10'),
  template('Git', 'gitGraph', 'commit', 'branch polish', 'checkout polish', 'commit', 'checkout main', 'merge polish'),
  template('Mindmap', 'mindmap', 'root((Paperlark))', '>Source', '>Preview', '>Local files'),
  template('Timeline', 'timeline', 'title Paperlark Markdown', 'Source : edit truth', 'Preview : inspect result', 'QA : verify both'),
  template('Quadrant', 'quadrantChart', 'title Markdown priorities', 'x-axis Low effort --> High effort', 'y-axis Low value --> High value', 'Sync scroll: [0.35, 0.85]', 'Inline editor: [0.9, 0.35]'),
  template('Requirement', 'requirementDiagram', 'requirement local_first {', '>id: PK-1', '>text: Files stay local', '>risk: low', '>verifymethod: test', '}'),
  template('Sankey', 'sankey-beta', 'Source,Preview,10', 'Preview,Decision,7', 'Preview,Edit,3'),
  template('XY Chart', 'xychart-beta', 'title "Load time"', 'x-axis [Open, Parse, Render]', 'y-axis "ms" 0 --> 100', 'bar [12, 24, 32]'),
  template('Block', 'block-beta', 'columns 3', 'source["Source"] preview["Preview"] qa["QA"]', 'source --> preview', 'preview --> qa'),
  template('Packet', 'packet-beta', 'title Markdown event', '0-15: "source line"', '16-31: "preview block"'),
];

export function mermaidFence(code: string = mermaidTemplates[0].code): string {
  return `\`\`\`mermaid\n${code}\n\`\`\`\n`;
}

/// Maps syntax-tree nodes directly to elements (no intermediate HTML string).
import type { Heading, List, ListItem, Nodes, RootContent, Table } from 'mdast';
import { createContext, Fragment, useContext, type MouseEvent, type ReactNode } from 'react';
import { resolveDiagramSource } from './diagramSource';
import { CodeBlockView, DiagramView, MathView } from './enrichments';
import { followLink, isActiveContentUrl, type LinkContext } from './links';
import { firstSourceLine } from './markdownTools';
import { headingId, nodeText, startLine, type FootnoteTable, type HeadingEntry, type SlugMap } from './parse';

export interface RenderContextValue {
  footnotes: FootnoteTable;
  slugs: SlugMap;
  headings: HeadingEntry[];
  link: LinkContext;
}

export const RenderContext = createContext<RenderContextValue>({
  footnotes: new Map(),
  slugs: new Map(),
  headings: [],
  link: {},
});

const HEADING_SIZES = ['1.5em', '1.25em', '1.125em', '1em', '0.95em', '0.95em'];

function HeadingView({ node }: { node: Heading }) {
  const { slugs } = useContext(RenderContext);
  const id = headingId(node, slugs);
  const Tag = `h${node.depth}` as 'h1';
  return (
    <Tag
      id={id}
      className="pk-md-heading"
      style={{ fontSize: HEADING_SIZES[node.depth - 1], lineHeight: node.depth <= 2 ? 1.2 : 1.3 }}
    >
      {renderChildren(node.children)}
      <a className="pk-md-anchor" href={`#${id}`} aria-label="Link to this section">
        #
      </a>
    </Tag>
  );
}

function TableOfContents() {
  const { headings } = useContext(RenderContext);
  if (headings.length === 0) return null;
  return (
    <nav className="pk-md-toc" data-pk-toc-marker="">
      <div className="pk-md-toc-title">Table of contents</div>
      <ul>
        {headings.map((entry, index) => (
          <li key={index} style={{ paddingLeft: (entry.depth - 1) * 12 }}>
            <a href={`#${entry.id}`}>{entry.text}</a>
          </li>
        ))}
      </ul>
    </nav>
  );
}

function LinkView({ url, title, children }: { url: string; title?: string | null; children: ReactNode }) {
  const { link } = useContext(RenderContext);
  if (url.startsWith('#')) return <a href={url}>{children}</a>;
  // Script and embedded-document addresses keep their text but are never made live.
  if (isActiveContentUrl(url)) return <a className="pk-md-link-blocked">{children}</a>;
  const onClick = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    if (event.ctrlKey || event.metaKey) void followLink(url, link);
  };
  return (
    <a href={url} title={title || 'Ctrl+Click to follow link'} onClick={onClick}>
      {children}
    </a>
  );
}

function FootnoteRef({ identifier }: { identifier: string }) {
  const { footnotes } = useContext(RenderContext);
  const note = footnotes.get(identifier);
  return (
    <sup id={`fnref-${identifier}`} className="pk-md-fnref">
      <a href={`#fn-${identifier}`}>{note ? `[${note.num}]` : '[?]'}</a>
    </sup>
  );
}

function ListView({ node }: { node: List }) {
  const task = node.children.some((item) => typeof item.checked === 'boolean');
  const items = node.children.map((item, index) => <ListItemView key={index} node={item} />);
  if (task) return <ul className="pk-md-tasks">{items}</ul>;
  return node.ordered ? <ol>{items}</ol> : <ul>{items}</ul>;
}

function ListItemView({ node }: { node: ListItem }) {
  if (typeof node.checked !== 'boolean') return <li>{renderItemChildren(node)}</li>;
  return (
    <li className="pk-md-task">
      <input
        type="checkbox"
        disabled
        checked={node.checked}
        aria-label={node.checked ? 'Completed task' : 'Incomplete task'}
      />
      <div className="pk-md-task-body">{renderItemChildren(node)}</div>
    </li>
  );
}

// A tight list's paragraphs render without paragraph margins.
function renderItemChildren(node: ListItem): ReactNode {
  if (node.spread) return renderChildren(node.children);
  return node.children.map((child, index) =>
    child.type === 'paragraph' ? <Fragment key={index}>{renderChildren(child.children)}</Fragment> : renderNode(child, index),
  );
}

function TableView({ node }: { node: Table }) {
  return (
    <div className="pk-md-table-frame">
      <table>
        <tbody>
          {node.children.map((row, r) => (
            <tr key={r}>
              {row.children.map((cell, c) => {
                const Cell = r === 0 ? 'th' : 'td';
                return (
                  <Cell key={c} style={{ textAlign: node.align?.[c] ?? 'left' }}>
                    {renderChildren(cell.children)}
                  </Cell>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function renderChildren(children: ReadonlyArray<Nodes>): ReactNode {
  return children.map((child, index) => renderNode(child, index));
}

export function renderNode(node: Nodes, key: number | string): ReactNode {
  switch (node.type) {
    case 'inlineMath':
      return <MathView key={key} tex={node.value} display={false} />;
    case 'math':
      return <MathView key={key} tex={node.value} display />;
    case 'heading':
      return <HeadingView key={key} node={node} />;
    case 'paragraph':
      if (nodeText(node).trim().toLowerCase() === '[toc]') return <TableOfContents key={key} />;
      return <p key={key}>{renderChildren(node.children)}</p>;
    case 'text':
      return node.value;
    case 'strong':
      return <strong key={key}>{renderChildren(node.children)}</strong>;
    case 'emphasis':
      return <em key={key}>{renderChildren(node.children)}</em>;
    case 'delete':
      return <del key={key}>{renderChildren(node.children)}</del>;
    case 'inlineCode':
      return <code key={key}>{node.value}</code>;
    case 'break':
      return <br key={key} />;
    case 'link':
      return (
        <LinkView key={key} url={node.url} title={node.title}>
          {renderChildren(node.children)}
        </LinkView>
      );
    case 'image':
      return <img key={key} className="pk-md-image" src={node.url} alt={node.alt ?? ''} />;
    case 'thematicBreak':
      return <hr key={key} />;
    case 'blockquote':
      return <blockquote key={key}>{renderChildren(node.children)}</blockquote>;
    case 'list':
      return <ListView key={key} node={node} />;
    case 'listItem':
      return <ListItemView key={key} node={node} />;
    case 'code': {
      const diagram = resolveDiagramSource(node.lang, node.value);
      if (diagram !== null && diagram.trim() !== '') return <DiagramView key={key} text={diagram} />;
      return <CodeBlockView key={key} lang={node.lang} code={node.value} />;
    }
    case 'table':
      return <TableView key={key} node={node} />;
    case 'footnoteReference':
      return <FootnoteRef key={key} identifier={node.identifier} />;
    default:
      return null;
  }
}

/** A plain run: each node in its own wrapper carrying its source line. */
export function PlainRun({ nodes }: { nodes: RootContent[] }) {
  const fallback = firstSourceLine(nodes);
  return (
    <>
      {nodes.map((node, index) => {
        const line = startLine(node) ?? fallback;
        return (
          <div key={index} className="pk-md-block" data-md-line={line ?? undefined}>
            {renderNode(node, index)}
          </div>
        );
      })}
    </>
  );
}

export function NotesSection() {
  const { footnotes } = useContext(RenderContext);
  if (footnotes.size === 0) return null;
  const entries = [...footnotes.entries()].sort((a, b) => a[1].num - b[1].num);
  return (
    <section className="pk-md-notes">
      <h2 className="pk-md-notes-title">Notes</h2>
      <ol>
        {entries.map(([identifier, note]) => (
          <li key={identifier} id={`fn-${identifier}`}>
            <span className="pk-md-note-num">{note.num}.</span>
            <div className="pk-md-note-body">{renderChildren(note.children)}</div>
            <a href={`#fnref-${identifier}`} aria-label="Back to reference" className="pk-md-note-back">
              ↩
            </a>
          </li>
        ))}
      </ol>
    </section>
  );
}

/** Nodes without a wrapper (answers and callout bodies inside semantic blocks). */
export function NodeList({ nodes }: { nodes: ReadonlyArray<Nodes> }) {
  return <>{renderChildren(nodes)}</>;
}

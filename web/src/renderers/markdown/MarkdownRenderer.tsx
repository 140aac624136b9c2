/// Maps syntax-tree nodes directly to elements (no intermediate HTML string).
import { slug as statelessSlug } from 'github-slugger';
import type { Heading, ImageReference, LinkReference, List, ListItem, Nodes, RootContent, Table } from 'mdast';
import {
  createContext,
  Fragment,
  memo,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type MouseEvent,
  type ReactNode,
} from 'react';
import type { LinkDefinition } from './blocks';
import type { TableRows } from './documentView';
import { resolveDiagramSource } from './diagramSource';
import { CodeBlockView, DiagramView, MathView } from './enrichments';
import { followLink, isActiveContentUrl, type LinkContext } from './links';
import { nodeText, type FootnoteTable, type HeadingEntry, type SlugMap } from './parse';
import { whenNear } from './nearView';
import { registerPlaceholder } from './previewText';
import { flushSync } from 'react-dom';

/** What rendering reads from the document as a whole. */
export interface RenderState {
  /** Footnotes collected from the parsed document (the notes section). */
  footnotes: FootnoteTable;
  /** Footnote numbers by identifier, also for definitions not parsed yet. */
  numbers: Map<string, number>;
  /** Link reference definitions of the whole document by identifier. */
  definitions: Map<string, LinkDefinition>;
  slugs: SlugMap;
  headings: HeadingEntry[];
  link: LinkContext;
  /** Everything is to be in the page now (find, select-all), also parts normally built on approach. */
  all: boolean;
  /** The document's first render is under way: what mounts now is at or near the visible part. */
  initial: boolean;
}

/**
 * The document-wide values, held outside React's props so that a change reaches only the elements
 * that read the changed value (a heading whose id changed, a reference whose number changed), not
 * every block of a long document.
 */
export class RenderStore {
  state: RenderState;
  private listeners = new Set<() => void>();

  constructor(state?: Partial<RenderState>) {
    this.state = { footnotes: new Map(), numbers: new Map(), definitions: new Map(), slugs: new Map(), headings: [], link: {}, all: false, initial: true, ...state };
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

export const RenderContext = createContext<RenderStore>(new RenderStore());

function useRenderState<T>(select: (state: RenderState) => T): T {
  const store = useContext(RenderContext);
  return useSyncExternalStore(store.subscribe, () => select(store.state));
}

const HEADING_SIZES = ['1.5em', '1.25em', '1.125em', '1em', '0.95em', '0.95em'];

function HeadingView({ node }: { node: Heading }) {
  const known = useRenderState((state) => state.slugs.get(node));
  const id = useMemo(() => known ?? statelessSlug(nodeText(node)), [known, node]);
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

// A long document's table of contents is long, and a document may hold several. Its entries are
// listed in groups; a group is built once it comes near the visible part (or
// when everything is asked for), and until then keeps its height free. A table of contents that is
// part of the document's first render builds its first group at once.
const TOC_GROUP = 64;
const TOC_ENTRY_EM = 1.6;

interface TocGroupProps {
  entries: HeadingEntry[];
  eager: boolean;
  watch: boolean;
}

const sameEntries = (a: HeadingEntry[], b: HeadingEntry[]) =>
  a.length === b.length && a.every((entry, i) => entry.id === b[i].id && entry.text === b[i].text && entry.depth === b[i].depth);

// The groups are cut once per list of entries and shared by every table of contents; a group whose
// entries did not change keeps its array, so a changed heading renders again only the group listing it.
let lastGroups: { headings: HeadingEntry[]; groups: HeadingEntry[][] } = { headings: [], groups: [] };
function tocGroups(headings: HeadingEntry[]): HeadingEntry[][] {
  if (lastGroups.headings === headings) return lastGroups.groups;
  const groups: HeadingEntry[][] = [];
  for (let i = 0; i < headings.length; i += TOC_GROUP) {
    const group = headings.slice(i, i + TOC_GROUP);
    const before = lastGroups.groups[groups.length];
    groups.push(before && sameEntries(before, group) ? before : group);
  }
  lastGroups = { headings, groups };
  return groups;
}

const sameGroup = (a: TocGroupProps, b: TocGroupProps) => a.eager === b.eager && a.watch === b.watch && a.entries === b.entries;

const TocGroup = memo(function TocGroup({ entries, eager, watch }: TocGroupProps) {
  const all = useRenderState((state) => state.all);
  const [near, setNear] = useState(eager);
  const ref = useRef<HTMLDivElement>(null);
  const shown = near || all;
  useEffect(() => {
    if (shown || !watch || !ref.current) return;
    return whenNear(ref.current, () => setNear(true));
  }, [shown, watch]);
  // Until built, the group stands in the text that find searches with the entries it will list.
  useLayoutEffect(() => {
    if (shown || !ref.current) return;
    return registerPlaceholder(
      ref.current,
      () => entries.map((entry) => entry.text),
      () => flushSync(() => setNear(true)),
    );
  }, [shown, entries]);
  if (!shown) return <div ref={ref} className="pk-md-toc-pending" style={{ height: `${entries.length * TOC_ENTRY_EM}em` }} />;
  return (
    <ul>
      {entries.map((entry, index) => (
        <li key={index} className={`pk-md-toc-d${entry.depth}`}>
          <a href={`#${entry.id}`}>{entry.text}</a>
        </li>
      ))}
    </ul>
  );
}, sameGroup);

function TableOfContents() {
  const store = useContext(RenderContext);
  const headings = useRenderState((state) => state.headings);
  const [initial] = useState(() => store.state.initial);
  // Its groups watch for the visible part only while the table itself is near it: the page checks
  // every watched element on each frame that changes layout (each key typed in the source beside
  // the reading view), and a long table of contents has many groups.
  const [watch, setWatch] = useState(initial);
  const ref = useRef<HTMLElement>(null);
  const listed = headings.length > 0;
  useEffect(() => {
    if (!listed || !ref.current) return;
    return whenNear(
      ref.current,
      () => setWatch(true),
      () => setWatch(false),
    );
  }, [listed]);
  const groups = tocGroups(headings);
  if (!listed) return null;
  return (
    <nav ref={ref} className="pk-md-toc" data-pk-toc-marker="">
      <div className="pk-md-toc-title">Table of contents</div>
      {groups.map((entries, index) => (
        <TocGroup key={index} entries={entries} watch={watch} eager={index === 0 && (initial || headings.length <= TOC_GROUP)} />
      ))}
    </nav>
  );
}

function LinkView({ url, title, children }: { url: string; title?: string | null; children: ReactNode }) {
  const link = useRenderState((state) => state.link);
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

// The parser makes a reference only where the label is defined, but the definition may sit in
// another run of the document and carries the address: the reference is resolved here, and links
// as an inline link to that address would. Until the run holding the definition is parsed, the
// reference shows its text alone.
function LinkReferenceView({ node }: { node: LinkReference }) {
  const target = useRenderState((state) => state.definitions.get(node.identifier));
  const children = renderChildren(node.children);
  if (!target) return <>{children}</>;
  return (
    <LinkView url={target.url} title={target.title}>
      {children}
    </LinkView>
  );
}

function ImageReferenceView({ node }: { node: ImageReference }) {
  const target = useRenderState((state) => state.definitions.get(node.identifier));
  if (!target) return <>{node.alt ?? ''}</>;
  return <img className="pk-md-image" src={target.url} alt={node.alt ?? ''} />;
}

function FootnoteRef({ identifier }: { identifier: string }) {
  const num = useRenderState((state) => state.numbers.get(identifier));
  return (
    <sup id={`fnref-${identifier}`} className="pk-md-fnref">
      <a href={`#fn-${identifier}`}>{num !== undefined ? `[${num}]` : '[?]'}</a>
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

function tableRows(node: Table, header: boolean): ReactNode {
  return node.children.map((row, r) => (
    <tr key={r}>
      {row.children.map((cell, c) => {
        const Cell = header && r === 0 ? 'th' : 'td';
        return (
          <Cell key={c} style={{ textAlign: node.align?.[c] ?? 'left' }}>
            {renderChildren(cell.children)}
          </Cell>
        );
      })}
    </tr>
  ));
}

// The rows of a long table come in runs. Each run renders once, however often more rows arrive
// after it; a run whose source line moved (an edit above it) only touches its wrapper.
const RowsOf = memo(function RowsOf({ node, header }: { node: Table; header: boolean }) {
  return <>{tableRows(node, header)}</>;
});

function TableView({ node, more }: { node: Table; more?: readonly TableRows[] }) {
  return (
    <div className="pk-md-table-frame">
      <table>
        <tbody>
          <RowsOf node={node} header />
        </tbody>
        {more?.map((part, i) => (
          <tbody key={i} data-md-line={part.line}>
            <RowsOf node={part.table} header={false} />
          </tbody>
        ))}
      </table>
    </div>
  );
}

// A paragraph of one very long line (which the parser leaves as plain text) is laid out in pieces
// that the page lays out only as they come into view, so that its first screen shows at once. A
// piece ends after a space, where the text may wrap anyway.
const LONG_TEXT = 100_000;
const PIECE_CHARS = 16_384;
// Height kept for a piece not laid out yet, per character.
const PIECE_PX_PER_CHAR = 0.35;

function LongText({ text }: { text: string }) {
  const pieces: string[] = [];
  for (let start = 0; start < text.length; ) {
    let end = Math.min(text.length, start + PIECE_CHARS);
    if (end < text.length) {
      const space = text.lastIndexOf(' ', end);
      if (space > start) end = space + 1;
    }
    pieces.push(text.slice(start, end));
    start = end;
  }
  return (
    <>
      {pieces.map((piece, i) => (
        <span key={i} className="pk-md-long-piece" style={{ containIntrinsicSize: `auto ${Math.round(piece.length * PIECE_PX_PER_CHAR)}px` }}>
          {piece}
        </span>
      ))}
    </>
  );
}

// Code is highlighted as it comes near the visible part, or at once when everything is asked for.
function CodeBlock({ lang, code }: { lang: string | null | undefined; code: string }) {
  const all = useRenderState((state) => state.all);
  return <CodeBlockView lang={lang} code={code} eager={all} />;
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
    case 'paragraph': {
      const only = node.children.length === 1 ? node.children[0] : null;
      if (only?.type === 'text' && only.value.length > LONG_TEXT) {
        return (
          <p key={key}>
            <LongText text={only.value} />
          </p>
        );
      }
      if (nodeText(node).trim().toLowerCase() === '[toc]') return <TableOfContents key={key} />;
      return <p key={key}>{renderChildren(node.children)}</p>;
    }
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
    case 'linkReference':
      return <LinkReferenceView key={key} node={node} />;
    case 'imageReference':
      return <ImageReferenceView key={key} node={node} />;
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
      return <CodeBlock key={key} lang={node.lang} code={node.value} />;
    }
    case 'table':
      return <TableView key={key} node={node} />;
    case 'footnoteReference':
      return <FootnoteRef key={key} identifier={node.identifier} />;
    default:
      return null;
  }
}

const NodeContent = memo(function NodeContent({ node }: { node: RootContent }) {
  return <>{renderNode(node, 0)}</>;
});

/**
 * One top-level node of a plain run in its wrapper carrying its source line. A node that is the same
 * object as before (an unchanged chunk) is not rendered again; a changed line only touches the wrapper.
 * A long table comes with its further runs of rows.
 */
export const NodeBlock = memo(function NodeBlock({ node, line, rows }: { node: RootContent; line: number | null; rows?: readonly TableRows[] }) {
  return (
    <div className="pk-md-block" data-md-line={line ?? undefined}>
      {rows && node.type === 'table' ? <TableView node={node} more={rows} /> : <NodeContent node={node} />}
    </div>
  );
});

export function NotesSection() {
  const footnotes = useRenderState((state) => state.footnotes);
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

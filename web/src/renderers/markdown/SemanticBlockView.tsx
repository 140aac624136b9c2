/// Rendering of the semantic blocks: front matter, callouts, steppers, comparisons, FAQ entries
/// and sortable rich tables.
import type { RootContent } from 'mdast';
import { createContext, memo, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import type { PendingRows } from './documentView';
import { NodeList, renderChildren } from './MarkdownRenderer';
import { parseMarkdown } from './parse';
import { cellNumber, type SemanticData, type SemanticHit } from './semanticBlocks';

type DataOf<K extends SemanticData['kind']> = Extract<SemanticData, { kind: K }>;

function FrontmatterValue({ value }: { value: string }) {
  const first = useMemo(() => parseMarkdown(value).children[0], [value]);
  if (first?.type === 'paragraph') return <>{renderChildren(first.children)}</>;
  return <>{value}</>;
}

function FrontmatterView({ data }: { data: DataOf<'frontmatter'> }) {
  return (
    <dl className="pk-sb-frontmatter">
      {data.fields.map((field, index) => (
        <div key={index} className="pk-sb-field">
          <dt>{field.key}</dt>
          <dd>
            <FrontmatterValue value={field.value} />
          </dd>
        </div>
      ))}
    </dl>
  );
}

function CalloutView({ data }: { data: DataOf<'callout'> }) {
  return (
    <aside className={`pk-sb-callout pk-sb-callout-${data.type.toLowerCase()}`} data-pk-callout={data.type}>
      <div className="pk-sb-callout-label">{data.title ?? data.type}</div>
      <NodeList nodes={data.body} />
    </aside>
  );
}

function StepperView({ data }: { data: DataOf<'stepper'> }) {
  return (
    <div className="pk-sb-stepper">
      {data.title !== null && <div className="pk-sb-stepper-title">{data.title}</div>}
      <ol>
        {data.steps.map((step, index) => (
          <li key={index}>
            <span className="pk-sb-step-badge" aria-hidden="true">
              {index + 1}
            </span>
            <span className="pk-sb-step-text">{step}</span>
          </li>
        ))}
      </ol>
    </div>
  );
}

function ComparisonView({ data }: { data: DataOf<'comparison'> }) {
  const tone = data.tone === 'pro-con';
  const side = (which: 'left' | 'right') => {
    const { title, items } = data[which];
    const toneClass = tone ? (which === 'left' ? ' pk-sb-pro' : ' pk-sb-con') : '';
    return (
      <div className={`pk-sb-compare-side${toneClass}`}>
        <div className="pk-sb-compare-title">{title}</div>
        <ul>
          {items.map((item, index) => (
            <li key={index}>{item}</li>
          ))}
        </ul>
      </div>
    );
  };
  return (
    <div className="pk-sb-comparison" data-pk-tone={data.tone}>
      {side('left')}
      {side('right')}
    </div>
  );
}

function FaqEntry({ question, answer }: { question: string; answer: RootContent[] }) {
  const [open, setOpen] = useState(false);
  return (
    <li className="pk-sb-faq-entry">
      <button
        type="button"
        className="pk-sb-faq-question"
        aria-expanded={open}
        title={open ? 'Collapse answer' : 'Expand answer'}
        onClick={() => setOpen((value) => !value)}
      >
        <span>{question}</span>
        <span className="pk-sb-faq-sign" aria-hidden="true">
          {open ? '−' : '+'}
        </span>
      </button>
      {open && (
        <div className="pk-sb-faq-answer">
          <NodeList nodes={answer} />
        </div>
      )}
    </li>
  );
}

function FaqView({ data }: { data: DataOf<'faq'> }) {
  return (
    <ul className="pk-sb-faq">
      {data.items.map((item, index) => (
        <FaqEntry key={index} question={item.question} answer={item.answer} />
      ))}
    </ul>
  );
}

type Sort = { column: number; dir: 1 | -1 } | null;

// Rows render in groups, each again only when its rows or the column scales change: a long table
// whose rows arrive in runs renders each new run, not every row again.
const GROUP_ROWS = 128;

function groupsOf(rows: string[][]): string[][][] {
  const groups: string[][][] = [];
  for (let i = 0; i < rows.length; i += GROUP_ROWS) groups.push(rows.slice(i, i + GROUP_ROWS));
  return groups;
}

interface RowGroupProps {
  rows: string[][];
  columns: number;
  numeric: boolean[];
  maxima: number[];
}

const sameValues = <T,>(a: readonly T[], b: readonly T[]) => a.length === b.length && a.every((value, i) => value === b[i]);

const RowGroup = memo(
  function RowGroup({ rows, columns, numeric, maxima }: RowGroupProps) {
    return (
      <tbody>
        {rows.map((row, r) => (
          <tr key={r}>
            {Array.from({ length: columns }, (_, col) => {
              const text = row[col] ?? '';
              const max = maxima[col];
              const bar = numeric[col] && max > 0;
              return (
                <td key={col} className={numeric[col] ? 'pk-sb-num' : undefined}>
                  {text}
                  {bar && (
                    <span
                      className="pk-sb-bar"
                      style={{ width: `${Math.max(2, ((cellNumber(text) ?? 0) / max) * 60)}px` }}
                      aria-hidden="true"
                    />
                  )}
                </td>
              );
            })}
          </tr>
        ))}
      </tbody>
    );
  },
  (a, b) => a.columns === b.columns && sameValues(a.rows, b.rows) && sameValues(a.numeric, b.numeric) && sameValues(a.maxima, b.maxima),
);

/**
 * Parses a long table's runs of rows from chunk `from` until `to`: as many as one slice of work has
 * time for, or all of them with `all`.
 */
export type TableRowsBuilder = (from: number, to: number, all?: boolean) => void;
export const TableRowsContext = createContext<TableRowsBuilder>(() => {});

// A long table's rows still to come keep their room at the end of its box (at this height per row
// until the rows shown are measured), and are parsed as the box is scrolled to within a box's
// height of them: the table is as long as it will be from the start, and parsing it does not hold
// up the page.
const PENDING_ROW_PX = 28;

function RichTableView({ data, pending }: { data: DataOf<'richTable'>; pending?: PendingRows }) {
  const buildRows = useContext(TableRowsContext);
  const frame = useRef<HTMLDivElement>(null);
  const rest = useRef<HTMLTableSectionElement>(null);
  const [rowPx, setRowPx] = useState(PENDING_ROW_PX);
  const [sort, setSort] = useState<Sort>(null);
  // Sorting needs every row: until they are all in, the rows shown stay those shown when the sort
  // was asked for (rows coming in would each lay the whole table out again, to be sorted away).
  const sorted = pending ? null : sort;
  const [held, setHeld] = useState<string[][] | null>(null);
  useEffect(() => {
    if (!pending) setHeld(null);
  }, [pending]);
  const base = sort && pending && held ? held : data.rows;
  useLayoutEffect(() => {
    const head = frame.current?.querySelector('thead');
    if (!pending || !head || !rest.current || base.length === 0) return;
    const measured = (rest.current.getBoundingClientRect().top - head.getBoundingClientRect().bottom) / base.length;
    if (measured > 0 && Math.abs(measured - rowPx) >= 0.5) setRowPx(measured);
  }, [pending, base, rowPx]);
  useEffect(() => {
    const box = frame.current;
    if (!pending || !box) return;
    let tick = 0;
    const check = () => {
      tick = 0;
      const end = rest.current?.getBoundingClientRect().top ?? Number.POSITIVE_INFINITY;
      const view = box.getBoundingClientRect();
      if (sort || end - view.bottom < Math.max(view.height, 1)) buildRows(pending.from, pending.to);
    };
    const schedule = () => {
      if (!tick) tick = requestAnimationFrame(check);
    };
    schedule();
    box.addEventListener('scroll', schedule, { passive: true });
    return () => {
      box.removeEventListener('scroll', schedule);
      cancelAnimationFrame(tick);
    };
  }, [pending, sort, buildRows]);
  const maxima = useMemo(
    () =>
      data.headers.map((_, col) =>
        data.numericColumns[col] ? data.rows.reduce((max, row) => Math.max(max, cellNumber(row[col] ?? '') ?? 0), 0) : 0,
      ),
    [data],
  );
  const rows = useMemo(() => {
    if (!sorted) return base;
    const { column, dir } = sorted;
    const copy = [...data.rows];
    if (data.numericColumns[column]) {
      copy.sort((a, b) => ((cellNumber(a[column] ?? '') ?? 0) - (cellNumber(b[column] ?? '') ?? 0)) * dir);
    } else {
      copy.sort((a, b) => (a[column] ?? '').localeCompare(b[column] ?? '') * dir);
    }
    return copy;
  }, [data, sorted, base]);

  const sortBy = (column: number) => {
    if (pending) setHeld((current) => current ?? data.rows);
    setSort((current) => (current?.column === column ? { column, dir: current.dir === 1 ? -1 : 1 } : { column, dir: 1 }));
  };
  const onKey = (event: KeyboardEvent, column: number) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      sortBy(column);
    }
  };

  return (
    <div className="pk-sb-table-frame" ref={frame}>
      <table className="pk-sb-table" aria-busy={sort && pending ? true : undefined}>
        <thead>
          <tr>
            {data.headers.map((header, col) => {
              const dir = sort?.column === col ? sort.dir : 0;
              return (
                <th
                  key={col}
                  tabIndex={0}
                  title={`Sort by ${header}`}
                  aria-sort={dir === 1 ? 'ascending' : dir === -1 ? 'descending' : 'none'}
                  onClick={() => sortBy(col)}
                  onKeyDown={(event) => onKey(event, col)}
                >
                  {header}
                  {dir === 1 ? ' ▲' : dir === -1 ? ' ▼' : ''}
                </th>
              );
            })}
          </tr>
        </thead>
        {groupsOf(rows).map((group, g) => (
          <RowGroup key={g} rows={group} columns={data.headers.length} numeric={data.numericColumns} maxima={maxima} />
        ))}
        {pending && (
          <tbody ref={rest} className="pk-sb-rows-pending" aria-hidden="true">
            <tr>
              <td colSpan={Math.max(1, data.headers.length)} style={{ height: Math.round((data.rows.length + pending.rows - base.length) * rowPx) }} />
            </tr>
          </tbody>
        )}
      </table>
    </div>
  );
}

export function SemanticBlockView({ hit, pending }: { hit: SemanticHit; pending?: PendingRows }) {
  const data = hit.data;
  let body;
  switch (data.kind) {
    case 'frontmatter':
      body = <FrontmatterView data={data} />;
      break;
    case 'callout':
      body = <CalloutView data={data} />;
      break;
    case 'stepper':
      body = <StepperView data={data} />;
      break;
    case 'comparison':
      body = <ComparisonView data={data} />;
      break;
    case 'faq':
      body = <FaqView data={data} />;
      break;
    case 'richTable':
      body = <RichTableView data={data} pending={pending} />;
      break;
  }
  return (
    <div className="pk-md-semantic" data-pk-semantic={hit.kind}>
      {body}
    </div>
  );
}

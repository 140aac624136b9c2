/// Tabs and their order: tab keys, placing a record in the list, and the list of closed tabs
/// that "reopen closed tab" walks back through.
import { isUntitledPath } from '../rules';
import type { ClosedEntry, DocRecord } from './state';

export const CLOSED_LIMIT = 10;

export class TabKeys {
  private counter = 0;

  next(): string {
    this.counter += 1;
    return `tab:${this.counter}`;
  }
}

/** The list with `next` in place of the record of the same path, or added at the end. */
export function placed(docs: readonly DocRecord[], next: DocRecord): DocRecord[] {
  return docs.some((d) => d.path === next.path) ? docs.map((d) => (d.path === next.path ? next : d)) : [...docs, next];
}

export class ClosedTabs {
  private entries: ClosedEntry[] = [];

  /**
   * @param release called for a file that falls off the end of the list, unless a tab has it
   *   open again, so that its grant can go.
   */
  constructor(
    private readonly isOpen: (path: string) => boolean,
    private readonly release: (path: string) => void,
  ) {}

  get length(): number {
    return this.entries.length;
  }

  list(): readonly ClosedEntry[] {
    return this.entries;
  }

  push(entry: ClosedEntry): void {
    const list = this.entries.filter((e) => e.path !== entry.path);
    list.push(entry);
    while (list.length > CLOSED_LIMIT) {
      const dropped = list.shift()!;
      if (!dropped.url && !isUntitledPath(dropped.path) && !this.isOpen(dropped.path)) this.release(dropped.path);
    }
    this.entries = list;
  }

  pop(): ClosedEntry | undefined {
    return this.entries.pop();
  }
}

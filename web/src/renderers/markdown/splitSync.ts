/// The arithmetic of the split view, kept apart from the components: the divider's clamp (shared
/// with every split pane), the marker that stops the two scrolling directions from echoing each
/// other, and finding the block of a source line among the reading view's line anchors.

export { drawerPercent, INITIAL_SPLIT_PERCENT, MIN_DRAWER_PX, PREVIEW_RESERVE_PX } from '../../editor/drawer/splitPercent';

export type SyncOrigin = 'none' | 'preview' | 'source';

/** How long a side's jump keeps the other side from following it back. */
export const SYNC_ECHO_MS = 180;

/**
 * Which side moved the other last. A mark lasts 180 ms from the latest mark of that side, so a run
 * of corrections (a jump, then adjustments as the page lays out) stays guarded to its end.
 */
export class SyncMarker {
  origin: SyncOrigin = 'none';
  private timer: ReturnType<typeof setTimeout> | null = null;

  mark(origin: Exclude<SyncOrigin, 'none'>): void {
    this.origin = origin;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      if (this.origin === origin) this.origin = 'none';
    }, SYNC_ECHO_MS);
  }

  dispose(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.origin = 'none';
  }
}

/**
 * Among `count` anchors whose lines (read by `lineAt`) rise in document order: the first whose line
 * is at least `line`, else the last (whose line is then below it); -1 when there are none.
 */
export function anchorIndexForLine(count: number, lineAt: (index: number) => number, line: number): number {
  if (count === 0) return -1;
  let low = 0;
  let high = count;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (lineAt(mid) >= line) high = mid;
    else low = mid + 1;
  }
  return low < count ? low : count - 1;
}

/** A source line from an anchor's attribute: a finite number above 0, else null. */
export function parseAnchorLine(value: string | null | undefined): number | null {
  if (value === null || value === undefined || value.trim() === '') return null;
  const line = Number(value);
  return Number.isFinite(line) && line > 0 ? line : null;
}

/// The divider's arithmetic of a split pane: the source drawer's share of the pane.

/** The source drawer is never narrower than this. */
export const MIN_DRAWER_PX = 300;
/** The reading view keeps at least this much of the pane, unless the drawer's minimum needs it. */
export const PREVIEW_RESERVE_PX = 320;
export const INITIAL_SPLIT_PERCENT = 42;

/**
 * The drawer's share of the pane, in whole percent, for the divider at `pointerX`: the distance to
 * the pane's right edge, clamped to the drawer's minimum and the preview's reserve (the minimum wins
 * when the pane is too narrow for both). Null for a pane without width.
 */
export function drawerPercent(paneLeft: number, paneWidth: number, pointerX: number): number | null {
  if (!(paneWidth > 0)) return null;
  const wanted = paneLeft + paneWidth - pointerX;
  const width = Math.max(MIN_DRAWER_PX, Math.min(wanted, paneWidth - PREVIEW_RESERVE_PX));
  return Math.round((width / paneWidth) * 100);
}

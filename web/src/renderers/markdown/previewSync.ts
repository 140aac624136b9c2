/// Where the reading view is, in source lines, and how to bring a source line's block to the top.
///
/// Every top-level block of a plain run sits in a wrapper with `data-md-line`, inside runs
/// (`.pk-md-section`) that the page neither lays out nor paints while they are out of view (their
/// height is then a guess). The runs themselves are always in the flow, so they are searched first
/// by position and only the anchors of the run at the top are measured: that run is in view and
/// laid out, so its numbers are exact, and a long document costs a handful of measurements.
import { anchorIndexForLine, parseAnchorLine } from './splitSync';

/** Where a reported line is measured: this far below the top of the scrolling element. */
export const REPORT_OFFSET_PX = 24;
/** Where a jumped-to block is placed: this far below the top of the scrolling element. */
export const REVEAL_OFFSET_PX = 24;

const ANCHOR = '[data-md-line]';

// Runs and the placeholders for chunks not built yet, in order.
function sectionsOf(article: Element): Element[] {
  return [...article.children].filter((child) => child.classList.contains('pk-md-section') || child.classList.contains('pk-md-pending'));
}

/**
 * The line of the first anchor whose bottom edge is at or below the scrolling element's top + 24 px.
 * Above every anchor that is the first; past the last block of a document whose end is built, the
 * last; in a part of the document not built yet it is not known yet, nor while the view is hidden
 * (null).
 */
export function visibleLine(article: Element, scroller: Element, endBuilt: boolean): number | null {
  // A hidden view (a tab in the background, an expanded drawer) has no positions to go by.
  if (scroller.clientHeight === 0) return null;
  const limit = scroller.getBoundingClientRect().top + REPORT_OFFSET_PX;
  const sections = sectionsOf(article);
  // The first run reaching below the limit.
  let low = 0;
  let high = sections.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (sections[mid].getBoundingClientRect().bottom >= limit) high = mid;
    else low = mid + 1;
  }
  for (let s = low; s < sections.length; s += 1) {
    // In a part not built yet the line is not known until it is built.
    if (sections[s].classList.contains('pk-md-pending')) return null;
    for (const anchor of sections[s].querySelectorAll(ANCHOR)) {
      if (anchor.getBoundingClientRect().bottom >= limit) return parseAnchorLine(anchor.getAttribute('data-md-line'));
    }
  }
  if (!endBuilt) return null;
  const anchors = article.querySelectorAll(ANCHOR);
  return anchors.length > 0 ? parseAnchorLine(anchors[anchors.length - 1].getAttribute('data-md-line')) : null;
}

/** The anchor of the first block at or after `line`, else of the last before it. */
export function anchorForLine(article: Element, line: number): HTMLElement | null {
  const anchors = article.querySelectorAll<HTMLElement>(ANCHOR);
  const index = anchorIndexForLine(anchors.length, (i) => parseAnchorLine(anchors[i].getAttribute('data-md-line')) ?? 0, line);
  return index < 0 ? null : anchors[index];
}

/** How far the scrolling element must move for `target` to sit 24 px below its top (0 when it does). */
export function revealDelta(target: Element, scroller: Element): number {
  const top = target.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
  const wanted = Math.max(0, scroller.scrollTop + top - REVEAL_OFFSET_PX);
  const max = Math.max(0, scroller.scrollHeight - scroller.clientHeight);
  return Math.min(wanted, max) - scroller.scrollTop;
}

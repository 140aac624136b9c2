/// Pure rules of the application frame: palette scoring, status-bar counts, recent URLs, zoom.

export interface PaletteItem {
  id: string;
  label: string;
  hint?: string;
  run: () => void;
}

/** Subsequence score: first match position plus skipped characters; null when q does not match. */
export function paletteScore(query: string, label: string): number | null {
  const q = query.toLowerCase();
  const l = label.toLowerCase();
  if (q === '') return 0;
  let qi = 0;
  let first = -1;
  let skipped = 0;
  for (let li = 0; li < l.length && qi < q.length; li += 1) {
    if (l[li] === q[qi]) {
      if (first < 0) first = li;
      qi += 1;
    } else {
      skipped += 1;
    }
  }
  return qi === q.length ? first + skipped : null;
}

export const PALETTE_LIMIT = 50;

/** Items that match, best first, keeping the given order among equal scores. */
export function rankPalette<T extends { label: string }>(items: readonly T[], query: string): T[] {
  const scored: Array<{ item: T; score: number; index: number }> = [];
  items.forEach((item, index) => {
    const score = paletteScore(query, item.label);
    if (score !== null) scored.push({ item, score, index });
  });
  scored.sort((a, b) => a.score - b.score || a.index - b.index);
  return scored.slice(0, PALETTE_LIMIT).map((s) => s.item);
}

export const RECENT_URLS_KEY = 'paperlark:recent-urls';
const RECENT_URL_LIMIT = 8;

export function parseRecentUrls(raw: string | null): string[] {
  if (raw === null) return [];
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!Array.isArray(parsed)) return [];
    return parsed.filter((u): u is string => typeof u === 'string').slice(0, RECENT_URL_LIMIT);
  } catch {
    return [];
  }
}

export function addRecentUrl(list: readonly string[], url: string): string[] {
  const text = url.trim();
  if (text === '') return [...list];
  return [text, ...list.filter((u) => u !== text)].slice(0, RECENT_URL_LIMIT);
}

export function readRecentUrls(): string[] {
  try {
    return parseRecentUrls(window.localStorage.getItem(RECENT_URLS_KEY));
  } catch {
    return [];
  }
}

export function rememberUrl(url: string): void {
  try {
    window.localStorage.setItem(RECENT_URLS_KEY, JSON.stringify(addRecentUrl(readRecentUrls(), url)));
  } catch {
    /* ignored */
  }
}

export const READING_RANGE: [number, number] = [12, 28];
export const SOURCE_RANGE: [number, number] = [10, 24];
export const READING_REFERENCE = 16;
export const SOURCE_REFERENCE = 12;

/** One wheel step of zoom: negative delta grows the size by one pixel, within the range. */
export function zoomStep(size: number, deltaY: number, [min, max]: [number, number]): number {
  const next = size + (deltaY < 0 ? 1 : -1);
  return Math.max(min, Math.min(max, next));
}

export function zoomLabel(size: number, reference: number): string {
  return `${Math.round((size / reference) * 100)}%`;
}

/** Whether a key event comes from a place where the user types text. */
export function isTextTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"], .cm-editor')) return true;
  return target instanceof HTMLElement && target.isContentEditable;
}

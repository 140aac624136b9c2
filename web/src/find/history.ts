/// The find history: the latest queries, newest first, kept only while the page lives.

export const HISTORY_LIMIT = 12;

/** The history after recording `query`: trimmed, never empty, without duplicates, at most 12. */
export function recordQuery(history: readonly string[], query: string): string[] {
  const q = query.trim();
  if (!q) return [...history];
  return [q, ...history.filter((entry) => entry !== q)].slice(0, HISTORY_LIMIT);
}

let current: string[] = [];

export function findHistory(): readonly string[] {
  return current;
}

export function rememberQuery(query: string): void {
  current = recordQuery(current, query);
}

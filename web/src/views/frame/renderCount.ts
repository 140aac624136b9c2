/// Render counts of the frame's list and planes, kept only in test builds: typing in one document
/// must not re-render the tab list or other documents, and the tests check exactly that.
export const renderCounts = new Map<string, number>();

export function countRender(name: string): void {
  if (import.meta.env.MODE !== 'test') return;
  renderCounts.set(name, (renderCounts.get(name) ?? 0) + 1);
}

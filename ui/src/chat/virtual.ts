// The window of a long transcript: above 100 rows only the rows near the
// viewport render, with spacers standing for the rest. Pure.
export const VIRTUAL_ABOVE_ROWS = 100;
export const DEFAULT_VIEWPORT = 800;

/** A row's height before it has been measured. */
export function estimatedHeight(content: string): number {
  return Math.min(900, 100 + 22 * Math.ceil(content.length / 65));
}

export interface RowWindow {
  start: number;
  /** One past the last rendered row. */
  end: number;
  before: number;
  after: number;
}

/** From one viewport above the scroll top to two below it, at least one row. */
export function rowWindow(heights: readonly number[], scrollTop: number, viewport: number): RowWindow {
  const count = heights.length;
  if (count <= VIRTUAL_ABOVE_ROWS) return { start: 0, end: count, before: 0, after: 0 };
  const top = scrollTop - viewport;
  const bottom = scrollTop + 2 * viewport;
  let offset = 0;
  let start = -1;
  let end = count;
  let before = 0;
  for (let i = 0; i < count; i += 1) {
    const height = heights[i] ?? 0;
    if (start < 0 && offset + height > top) {
      start = i;
      before = offset;
    }
    if (offset >= bottom) {
      end = i;
      break;
    }
    offset += height;
  }
  if (start < 0) {
    start = count - 1;
    before = heights.slice(0, start).reduce((sum, h) => sum + h, 0);
  }
  if (end <= start) end = start + 1;
  const after = heights.slice(end).reduce((sum, h) => sum + h, 0);
  return { start, end, before, after };
}

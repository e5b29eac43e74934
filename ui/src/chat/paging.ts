// Paging back through a long history: the newest page grows by 100 up to
// 500, then each step asks for the 500 before the oldest message known.
export const FIRST_PAGE = 100;
export const PAGE_STEP = 100;
export const LARGEST_PAGE = 500;

export interface PageRequest {
  limit: number;
  beforeId: number | undefined;
}

export function olderPage(pageSize: number, oldestId: number | undefined): PageRequest {
  if (pageSize < LARGEST_PAGE) return { limit: Math.min(LARGEST_PAGE, pageSize + PAGE_STEP), beforeId: undefined };
  return { limit: LARGEST_PAGE, beforeId: oldestId };
}

/** Whether older messages remain: the core's word, else whether the page came back full. */
export function hasOlder(page: { has_more?: boolean | undefined; raw_count?: number | undefined; messages: readonly unknown[] }, requested: number): boolean {
  if (typeof page.has_more === 'boolean') return page.has_more;
  return (page.raw_count ?? page.messages.length) >= requested;
}

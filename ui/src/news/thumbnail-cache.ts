// The page's one thumbnail cache: it outlives market switches and the
// surface's rebuilds at each session.
import { commands } from '../bridge/commands';
import { ThumbnailCache } from './thumbnails';

let cache: ThumbnailCache | null = null;

export function pageThumbnails(): ThumbnailCache {
  cache ??= new ThumbnailCache((url) => commands.newsThumbnail(url));
  return cache;
}

/** For tests: a fresh page. */
export function resetPageThumbnailsForTest(): void {
  cache = null;
}

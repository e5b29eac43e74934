// Story thumbnails for the page's whole life. The web view never fetches a
// story image itself: the host fetches it and answers a data text, which
// is cached here; an address that failed once is not asked again.

export const THUMBNAIL_ENTRIES = 120;
export const THUMBNAIL_TEXT_BYTES = 64 * 1024 * 1024;
export const FAILED_ADDRESSES = 512;

/** Least-recently-used texts bounded by count and total length; the newest entry always stays. */
export class TextLru {
  private readonly entries = new Map<string, string>();
  private total = 0;

  constructor(
    private readonly maxEntries: number,
    private readonly maxLength: number,
  ) {}

  get size(): number {
    return this.entries.size;
  }

  get length(): number {
    return this.total;
  }

  get(key: string): string | undefined {
    const value = this.entries.get(key);
    if (value === undefined) return undefined;
    // A read makes the entry the newest.
    this.entries.delete(key);
    this.entries.set(key, value);
    return value;
  }

  has(key: string): boolean {
    return this.entries.has(key);
  }

  set(key: string, value: string): void {
    const old = this.entries.get(key);
    if (old !== undefined) {
      this.total -= old.length;
      this.entries.delete(key);
    }
    this.entries.set(key, value);
    this.total += value.length;
    for (const [oldest, text] of this.entries) {
      if (this.entries.size <= 1) break;
      if (this.entries.size <= this.maxEntries && this.total <= this.maxLength) break;
      this.entries.delete(oldest);
      this.total -= text.length;
    }
  }
}

/** A least-recently-used set of at most `max` keys. */
export class KeyLru {
  private readonly keys = new Set<string>();

  constructor(private readonly max: number) {}

  get size(): number {
    return this.keys.size;
  }

  has(key: string): boolean {
    return this.keys.has(key);
  }

  add(key: string): void {
    this.keys.delete(key);
    this.keys.add(key);
    for (const oldest of this.keys) {
      if (this.keys.size <= this.max) break;
      this.keys.delete(oldest);
    }
  }
}

const PNG_DATA = 'data:image/png;base64,';

/** Only a PNG data text may reach an image element; anything else counts as a failure. */
export const isShowableThumbnail = (value: unknown): value is string =>
  typeof value === 'string' && value.startsWith(PNG_DATA) && /^[A-Za-z0-9+/]+={0,2}$/.test(value.slice(PNG_DATA.length));

export type ThumbnailState = { kind: 'image'; src: string } | { kind: 'monogram' } | { kind: 'loading' };

export class ThumbnailCache {
  readonly images = new TextLru(THUMBNAIL_ENTRIES, THUMBNAIL_TEXT_BYTES);
  readonly failed = new KeyLru(FAILED_ADDRESSES);
  private readonly inFlight = new Map<string, Promise<void>>();

  constructor(private readonly fetch: (url: string) => Promise<unknown>) {}

  /** What to show for an address now; a loading address is asked at most once. */
  state(url: string): ThumbnailState {
    const src = this.images.get(url);
    if (src !== undefined) return { kind: 'image', src };
    if (this.failed.has(url)) return { kind: 'monogram' };
    return { kind: 'loading' };
  }

  /** Asks the host once per address; resolves when the answer is cached or the address failed. */
  load(url: string): Promise<void> {
    if (this.images.has(url) || this.failed.has(url)) return Promise.resolve();
    const pending = this.inFlight.get(url);
    if (pending) return pending;
    const work = this.fetch(url).then(
      (answer) => {
        if (isShowableThumbnail(answer)) this.images.set(url, answer);
        else this.failed.add(url);
      },
      () => this.failed.add(url),
    );
    const done = work.finally(() => this.inFlight.delete(url));
    this.inFlight.set(url, done);
    return done;
  }
}

import type { KeyValueStorage } from '../../src/store/storage';

/** A Map-backed storage, optionally one whose writes always throw. */
export class MapStorage implements KeyValueStorage {
  readonly items = new Map<string, string>();
  constructor(private readonly failWrites = false) {}
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    if (this.failWrites) throw new Error('QuotaExceededError');
    this.items.set(key, value);
  }
}

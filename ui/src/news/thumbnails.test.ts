import { describe, expect, it } from 'vitest';
import { KeyLru, TextLru, ThumbnailCache } from './thumbnails';

const MiB = 1024 * 1024;
const PNG = 'data:image/png;base64,iVBORw0KGgo=';

describe('the thumbnail caches', () => {
  it('keeps 120 entries, and a read saves an entry from eviction', () => {
    const lru = new TextLru(120, 64 * MiB);
    for (let i = 0; i < 120; i++) lru.set(`u${i}`, 'x');
    lru.get('u0');
    lru.set('u120', 'x');
    expect(lru.size).toBe(120);
    expect(lru.has('u0')).toBe(true);
    expect(lru.has('u1')).toBe(false);
    expect(lru.has('u120')).toBe(true);
  });

  it('bounds the text: two 40 MiB texts keep the newest, a 70 MiB text alone stays', () => {
    const lru = new TextLru(120, 64 * MiB);
    lru.set('a', 'a'.repeat(40 * MiB));
    lru.set('b', 'b'.repeat(40 * MiB));
    expect([lru.has('a'), lru.has('b'), lru.length]).toEqual([false, true, 40 * MiB]);
    lru.set('c', 'c'.repeat(70 * MiB));
    expect([lru.has('b'), lru.has('c'), lru.size]).toEqual([false, true, 1]);
  });

  it('holds 512 failed addresses, the oldest going first', () => {
    const failed = new KeyLru(512);
    for (let i = 0; i < 513; i++) failed.add(`f${i}`);
    expect(failed.size).toBe(512);
    expect(failed.has('f0')).toBe(false);
    expect(failed.has('f512')).toBe(true);
  });

  it('asks once per address, shows only PNG data, and remembers failures', async () => {
    const asked: string[] = [];
    const answers: Record<string, unknown> = {
      'https://a/x.png': PNG,
      'https://b/x.png': 'https://evil/x.png',
      'https://d/x.png': 'data:image/svg+xml;base64,PHN2Zz4=',
    };
    const cache = new ThumbnailCache(async (url) => {
      asked.push(url);
      if (url === 'https://c/x.png') throw new Error('not allowed');
      return answers[url];
    });
    await Promise.all([cache.load('https://a/x.png'), cache.load('https://a/x.png')]);
    await Promise.all(['https://b/x.png', 'https://c/x.png', 'https://d/x.png'].map((url) => cache.load(url)));
    await cache.load('https://b/x.png');
    expect(asked).toEqual(['https://a/x.png', 'https://b/x.png', 'https://c/x.png', 'https://d/x.png']);
    expect(cache.state('https://a/x.png')).toEqual({ kind: 'image', src: PNG });
    for (const url of ['https://b/x.png', 'https://c/x.png', 'https://d/x.png']) expect(cache.state(url)).toEqual({ kind: 'monogram' });
    expect(cache.state('https://e/x.png')).toEqual({ kind: 'loading' });
  });
});

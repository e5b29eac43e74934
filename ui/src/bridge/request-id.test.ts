import { describe, expect, it } from 'vitest';
import { createRequestIdCounter } from './request-id';

describe('request ids', () => {
  it.each([
    { name: 'same millisecond differs by one', clock: [1000, 1000, 1000], ids: [1_000_001, 1_000_002] },
    { name: 'a second later equals the clock', clock: [1000, 1000, 2000], ids: [1_000_001, 2_000_000] },
    { name: 'clock set back keeps rising by one', clock: [5000, 5000, 1000], ids: [5_000_001, 5_000_002] },
  ])('$name', ({ clock, ids }) => {
    const times = [...clock];
    const next = createRequestIdCounter(() => times.shift() ?? 0);
    expect([next(), next()]).toEqual(ids);
  });

  it('stays exact in a double for today’s clock', () => {
    const next = createRequestIdCounter(() => Date.now());
    const id = next();
    expect(Number.isSafeInteger(id)).toBe(true);
  });
});

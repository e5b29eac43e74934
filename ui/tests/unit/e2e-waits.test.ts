import { describe, expect, it } from 'vitest';
import { waitUntil } from '../../e2e/support/wait.mjs';

// The browser tests' wait: a condition's answer is what it waits on, whether
// the condition answers a value or a promise of one.
describe('waitUntil', () => {
  it.each([
    ['a plain condition', () => false],
    ['an async condition', async () => false],
  ])('rejects when %s never holds', async (_kind, condition) => {
    await expect(waitUntil(condition, 'the condition', 300)).rejects.toThrow('the condition: not within 300 ms');
  });

  it('resolves once an async condition comes to hold', async () => {
    let checks = 0;
    await waitUntil(async () => ++checks >= 3, 'the third check', 10_000);
    expect(checks).toBe(3);
  });
});

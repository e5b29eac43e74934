// A long browser file runs as several ctest entries, so that each stays short
// on a busy machine. CORVANE_E2E_SHARD="k/n" keeps the k-th of every n tests
// of the file, in the order they are declared; without it every test runs.
import * as nodeTest from 'node:test';

function shardOf(text) {
  if (text === undefined || text === '') return { index: 0, count: 1 };
  const match = /^([1-9][0-9]*)\/([1-9][0-9]*)$/.exec(text);
  if (!match || Number(match[1]) > Number(match[2])) throw new Error(`CORVANE_E2E_SHARD must read k/n with 1 <= k <= n, not ${JSON.stringify(text)}`);
  return { index: Number(match[1]) - 1, count: Number(match[2]) };
}

const shard = shardOf(process.env.CORVANE_E2E_SHARD);
let declared = 0;

/** `it` of node:test, for the tests of this shard only. */
export function it(...args) {
  const mine = declared % shard.count === shard.index;
  declared += 1;
  return mine ? nodeTest.it(...args) : undefined;
}

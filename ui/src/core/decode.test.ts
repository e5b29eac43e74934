import { describe, expect, it } from 'vitest';
import { z } from 'zod';
import {
  closedRecord,
  decodeAnswer,
  dflt,
  integer,
  lenientList,
  map,
  mayBeMissing,
  mayBeNull,
  numberOrText,
  openRecord,
  optional,
  optionalDflt,
  positiveInteger,
} from './decode';

const parse = (schema: z.ZodType, value: unknown) => {
  const result = schema.safeParse(value);
  return result.success ? { ok: result.data } : { fail: result.error.issues[0]?.path.join('.') };
};

describe('the default rule: wrong kind takes the default, inner failures still fail', () => {
  const holding = z.object({ symbol: z.string() });
  const answer = z.object({
    holdings: dflt(z.array(holding), []),
    mode: dflt(z.enum(['live', 'paper']), 'paper'),
    count: dflt(integer(), 0),
  });
  it.each([
    { name: 'missing members', value: {}, expected: { ok: { holdings: [], mode: 'paper', count: 0 } } },
    { name: 'wrong kinds and an enum outside its values', value: { holdings: 'x', mode: 'demo', count: 1.5 }, expected: { ok: { holdings: [], mode: 'paper', count: 0 } } },
    { name: 'null', value: { holdings: null, mode: null, count: null }, expected: { ok: { holdings: [], mode: 'paper', count: 0 } } },
    { name: 'a list whose element fails', value: { holdings: [{ symbol: 'INFY' }, {}] }, expected: { fail: 'holdings.1.symbol' } },
  ])('$name', ({ value, expected }) => {
    expect(parse(answer, value)).toEqual(expected);
  });
});

describe('decode kit', () => {
  it.each([
    { name: 'optional: missing', schema: z.object({ a: optional(z.string()) }), value: {}, expected: { ok: {} } },
    { name: 'optional: null is absent', schema: z.object({ a: optional(z.string()) }), value: { a: null }, expected: { ok: { a: undefined } } },
    { name: 'may be null: missing fails', schema: z.object({ a: mayBeNull(z.string()) }), value: {}, expected: { fail: 'a' } },
    { name: 'may be null: null passes', schema: z.object({ a: mayBeNull(z.string()) }), value: { a: null }, expected: { ok: { a: null } } },
    { name: 'may be missing: null fails', schema: z.object({ a: mayBeMissing(z.string()) }), value: { a: null }, expected: { fail: 'a' } },
    { name: 'optional with default: missing stays absent', schema: z.object({ a: optionalDflt(z.number(), 3) }), value: {}, expected: { ok: {} } },
    { name: 'optional with default: unreadable takes it', schema: z.object({ a: optionalDflt(z.number(), 3) }), value: { a: 'x' }, expected: { ok: { a: 3 } } },
    { name: 'lenient list drops failing elements', schema: lenientList(z.string()), value: ['a', 1, 'b'], expected: { ok: ['a', 'b'] } },
    { name: 'lenient list reads a non-list as empty', schema: lenientList(z.string()), value: { a: 1 }, expected: { ok: [] } },
    { name: 'map checks every value', schema: map(z.number()), value: { a: 1, b: 'x' }, expected: { fail: 'b' } },
    { name: 'open record keeps unlisted members', schema: openRecord({ a: z.number() }), value: { a: 1, b: 2 }, expected: { ok: { a: 1, b: 2 } } },
    { name: 'closed record drops unlisted members', schema: closedRecord({ a: z.number() }), value: { a: 1, b: 2 }, expected: { ok: { a: 1 } } },
    { name: 'integer accepts 0', schema: integer(), value: 0, expected: { ok: 0 } },
    { name: 'integer refuses 1.5', schema: integer(), value: 1.5, expected: { fail: '' } },
    { name: 'positive integer refuses 0', schema: positiveInteger(), value: 0, expected: { fail: '' } },
    { name: 'positive integer refuses -1', schema: positiveInteger(), value: -1, expected: { fail: '' } },
    { name: 'number or text: text', schema: numberOrText(), value: '7', expected: { ok: '7' } },
    { name: 'number or text: number', schema: numberOrText(), value: 7, expected: { ok: 7 } },
  ])('$name', ({ schema, value, expected }) => {
    expect(parse(schema, value)).toEqual(expected);
  });
});

describe('the unreadable-answer text', () => {
  const state = z.object({ connected: z.boolean(), uptime_s: z.number(), llm: z.object({ provider: z.string() }) });
  it.each([
    { value: { connected: true, llm: { provider: 'p' } }, prefix: 'Core sent unreadable state.get at uptime_s: ' },
    { value: { connected: true, uptime_s: 1, llm: {} }, prefix: 'Core sent unreadable state.get at llm.provider: ' },
    { value: 'nonsense', prefix: 'Core sent unreadable state.get: ' },
  ])('$prefix', ({ value, prefix }) => {
    let message = '';
    try {
      decodeAnswer('state.get', state, value);
    } catch (error) {
      message = (error as Error).message;
    }
    expect(message.startsWith(prefix)).toBe(true);
    expect(message.length).toBeGreaterThan(prefix.length);
  });

  it('writes list positions as numbers in the path', () => {
    const list = z.object({ items: z.array(z.object({ id: positiveInteger() })) });
    expect(() => decodeAnswer('x.y', list, { items: [{ id: 1 }, { id: 0 }] })).toThrow(/^Core sent unreadable x\.y at items\.1\.id: /);
  });
});

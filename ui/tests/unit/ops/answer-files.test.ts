import { describe, expect, it } from 'vitest';
import { decodeAnswer } from '../../../src/core/decode';
import { findRoute } from '../../../src/core/routes';
import { ANSWER_SCHEMAS } from '../../../src/ops/answer-schemas';
import { cannedAnswers } from '../../support/canned-answers';

const answers = cannedAnswers();

describe('the stand-in answer files', () => {
  it('cover every op the wrappers call, each with a default answer, and nothing else', () => {
    const ops = Object.keys(ANSWER_SCHEMAS).sort();
    expect(ops).toHaveLength(79);
    expect([...new Set(answers.map((answer) => answer.op))].sort()).toEqual(ops);
    const defaults = answers.filter((answer) => answer.variant === null).map((answer) => answer.op);
    expect(defaults.sort()).toEqual(ops);
  });

  it('every op is a route the web views may call', () => {
    for (const op of Object.keys(ANSWER_SCHEMAS)) expect(findRoute(op), op).toBeDefined();
  });

  it.each(answers.map((answer) => [answer.file, answer] as const))('%s decodes with its wrappers’ schemas', (_file, answer) => {
    expect([200, 400]).toContain(answer.status);
    if (answer.status === 400) expect(findRoute(answer.op)?.accepts400Body, 'a 400 answer on a route that refuses it').toBe(true);
    for (const schema of ANSWER_SCHEMAS[answer.op] ?? []) {
      expect(() => decodeAnswer(answer.op, schema, answer.body)).not.toThrow();
    }
  });

  it('holds a 400 answer for each of the seven routes that pass one on as data', () => {
    const accepting = Object.keys(ANSWER_SCHEMAS).filter((op) => findRoute(op)?.accepts400Body).sort();
    expect(accepting).toHaveLength(7);
    const with400 = [...new Set(answers.filter((answer) => answer.status === 400).map((answer) => answer.op))].sort();
    expect(with400).toEqual(accepting);
  });
});

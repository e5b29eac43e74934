import { describe, expect, it } from 'vitest';
import type { Prescreen, ResearchBrief, ResearchSubjectAnswer } from '../../ops/schemas/research';
import { briefGate, fastKillText, idleText, isFrozen, unknownChecksText, verifiedAudit } from './dossier-rules';

describe('the brief gate', () => {
  it.each<[string, Partial<ResearchBrief> | undefined, boolean, boolean]>([
    ['no brief', undefined, false, true],
    ['approved', { approved: true }, true, false],
    ['overridden', { overridden: true }, true, false],
    ['complete', { complete: true }, true, false],
    ['a sentence and three falsifiers', { edge_sentence: 'Edge', falsifiers: ['a', 'b', 'c'] }, true, false],
    ['three falsifiers and a blank sentence', { edge_sentence: '  ', falsifiers: ['a', 'b', 'c'] }, false, false],
    ['a sentence and two falsifiers', { question: 'Edge', falsifiers: ['a', 'b'] }, false, true],
    ['a sentence and one blank of three', { edge_sentence: 'Edge', falsifiers: ['a', ' ', 'c'] }, false, false],
  ])('%s', (_name, brief, satisfied, incomplete) => {
    expect(briefGate(brief as ResearchBrief | undefined)).toEqual({ satisfied, incomplete });
  });
});

describe('audit verification', () => {
  const base = {
    dossier: { id: 12, revision: 2 },
    audit: { audit_status: 'passed', revision: 2, input_sha256: 'abc', dossier_id: 12 },
    audit_input_sha256: 'abc',
  };
  type Draft = { dossier: Record<string, unknown>; audit: Record<string, unknown>; audit_input_sha256?: string };
  const answer = (patch: (draft: Draft) => void) => {
    const draft: Draft = structuredCopy(base);
    patch(draft);
    return draft as unknown as ResearchSubjectAnswer;
  };
  it.each<[string, (draft: Draft) => void, boolean]>([
    ['matching', () => undefined, true],
    ['another sha', (d) => (d.audit_input_sha256 = 'def'), false],
    ['no answer sha', (d) => delete d.audit_input_sha256, false],
    ['another revision', (d) => (d.audit.revision = 1), false],
    ['a dossier without revision', (d) => delete d.dossier.revision, false],
    ['another dossier', (d) => (d.audit.dossier_id = 13), false],
    ['the dossier id as text', (d) => (d.audit.dossier_id = '12'), true],
    ['no dossier id', (d) => delete d.audit.dossier_id, true],
    ['stale', (d) => (d.audit.audit_status = 'stale'), false],
    ['a stale snapshot', (d) => (d.audit.error_code = 'stale_audit_snapshot'), false],
    ['no audit', (d) => delete (d as Partial<Draft>).audit, false],
  ])('%s', (_name, patch, shown) => {
    expect(verifiedAudit(answer(patch)) !== null).toBe(shown);
  });
});

function structuredCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

describe('frozen', () => {
  it.each<[string, Record<string, unknown>, boolean]>([
    ['plain', { dossier: { id: 1, status: 'open' }, frozen: null }, false],
    ['flagged', { dossier: { id: 1, frozen: true }, frozen: null }, true],
    ['with frozen_json', { dossier: { id: 1, frozen_json: '{}' }, frozen: null }, true],
    ['with a payload', { dossier: { id: 1 }, frozen: { items: [] } }, true],
    ['invalidated', { dossier: { id: 1, status: 'invalidated' }, frozen: null }, true],
  ])('%s', (_name, answer, frozen) => {
    expect(isFrozen(answer as unknown as ResearchSubjectAnswer)).toBe(frozen);
  });
});

describe('the prescreen banners', () => {
  it.each<[string, Record<string, unknown>, string | null]>([
    ['passed', { verdict: 'pass' }, null],
    [
      'killed with reasons',
      { verdict: 'kill', kill_reasons: ['Auditor resigned', 'Debt'] },
      'Fast-kill screen failed. Auditor resigned; Debt. The nine-stage gauntlet was not run.',
    ],
    [
      'killed, overridden, reasons from failed checks',
      { verdict: 'kill', overridden: true, checks: [{ name: 'debt', verdict: 'fail', reason: 'Too much debt' }, { name: 'pledge', verdict: 'fail' }, { name: 'roe', verdict: 'pass' }] },
      'Fast-kill screen failed — opened anyway. Too much debt; pledge. The checks stand as computed.',
    ],
    ['killed without reasons', { verdict: 'kill' }, 'Fast-kill screen failed. The checks stand as computed. The nine-stage gauntlet was not run.'],
    ['overridden without reasons', { verdict: 'kill', overridden: true }, 'Fast-kill screen failed — opened anyway. The checks stand as computed.'],
  ])('fast kill: %s', (_name, prescreen, text) => {
    expect(fastKillText(prescreen as Prescreen)).toBe(text);
  });

  it('names the checks that could not be computed', () => {
    const unknown = (prescreen: Record<string, unknown>) => unknownChecksText(prescreen as Prescreen);
    expect(unknown({ verdict: 'pass' })).toBeNull();
    expect(unknown({ verdict: 'insufficient_data' })).toBe('Some fast-kill checks could not be computed.');
    expect(
      unknown({ verdict: 'pass', note: 'Partly computed.', checks: [{ name: 'debt', verdict: 'unknown', reason: 'no balance sheet' }, { name: 'roe', verdict: 'unknown' }] }),
    ).toBe('Partly computed. Unavailable: debt — no balance sheet; roe');
  });
});

describe('idle time', () => {
  const now = Date.UTC(2026, 2, 13, 12, 0, 0);
  it.each([
    [45 * 60, '45m'],
    [65 * 60, '1h 5m'],
    [(2 * 24 + 3) * 3600 + 59, '2d 3h'],
  ])('%i s ago reads %s', (ago, text) => {
    expect(idleText(now / 1000 - ago, now)).toBe(text);
    expect(idleText(now - ago * 1000, now)).toBe(text);
  });
});

import { describe, expect, it } from 'vitest';
import { ComputedVerdict, ResearchSubjectAnswer } from '../../ops/schemas/research';
import { auditTag, computedAssessment, confidenceNote, hardFlags, masthead, qualityBasis, scenarios, scorecard, signedOneDecimal, stagesLine, titleCase, weightNote } from './verdict-view';

const verdict = (fields: Record<string, unknown>) => ComputedVerdict.parse(fields);
const answer = (fields: Record<string, unknown>) => ResearchSubjectAnswer.parse(fields);
const stamp = (ts: number) => `05 nov 14:03 ist \u00b7 ${ts}`;

describe('verdict masthead', () => {
  it.each([
    [{ dossier: { id: 1, revision: 3, mode: 'lite', updated_ts: 9, exchange: 'nse', sector: 'it' }, verdict: { created_ts: 7 } }, {}, { kind: 'DOSSIER \u00b7 REVISION 3', lite: true, stamp: 'FILED 05 NOV 14:03 IST \u00b7 7', identity: 'NSE  \u00b7  IT' }],
    [{ dossier: { id: 1, updated_ts: 9, sector: 'it' }, sector: 'Software', sector_source: 'registry', evidence_count: 4, user_supplied_count: 2 }, {}, { kind: 'DOSSIER', lite: false, stamp: 'FILED 05 NOV 14:03 IST \u00b7 9', identity: 'SOFTWARE (registry)  \u00b7  4 EVIDENCE ROWS  \u00b7  2 OPERATOR-SUPPLIED FIELDS' }],
    [{ dossier: { id: 1 }, evidence_count: 4, user_supplied_count: 5 }, { evidence_count: 0, user_supplied_count: 1 }, { kind: 'DOSSIER', lite: false, stamp: null, identity: '1 OPERATOR-SUPPLIED FIELD' }],
    [{ dossier: { id: 1 } }, {}, { kind: 'DOSSIER', lite: false, stamp: null, identity: 'IDENTITY NOT RESOLVED' }],
  ])('%j', (fields, computed, expected) => {
    expect(masthead(answer(fields), verdict(computed), stamp)).toEqual(expected);
  });
});

describe('verdict assessment and scorecard', () => {
  it.each([
    [{}, 'Incomplete'],
    [{ valuation_verdict: 'deep_value' }, 'Deep Value'],
  ])('assessment of %j is %j', (fields, text) => {
    expect(computedAssessment(verdict(fields))).toBe(text);
  });

  it.each([
    [{ gates_passed: 7, gates_total: 7 }, '7/7', 'supported'],
    [{ gates_passed: 6, gates_total: 7 }, '6/7', 'bounded'],
    [{ gates_passed: 1, gates_total: 2, conviction: { gates_passed: 8, gates_total: 8 } }, '8/8', 'supported'],
  ])('gates of %j', (fields, value, outcome) => {
    expect(scorecard(verdict(fields)).tags).toEqual([{ label: 'Gates', value, outcome }]);
  });

  it.each([
    [{ required_mos_pct: 15.4, mos_met: true }, '15% met', 'supported'],
    [{ mos_required_pct: 20, mos_met: false }, '20% missed', 'exception'],
    [{ required_mos_pct: 20 }, '20%', 'neutral'],
  ])('margin of safety of %j', (fields, value, outcome) => {
    expect(scorecard(verdict(fields)).tags).toEqual([{ label: 'MoS required', value, outcome }]);
  });

  it('reads every readout and the accessible label', () => {
    const card = scorecard(
      verdict({ conviction: { total: 71.8 }, conviction_score: 10, quality_score: 8.25, confidence: 0.705, expected_return_pct: -3.46, valuation_verdict: 'fair_value', moat_rating: 'narrow', expectations_gap_pct: 4, expectations: { flagged: true } }),
    );
    expect(card.readouts).toEqual([
      { label: 'Conviction', value: '72/100', meter: 0.718 },
      { label: 'Quality', value: '8.3/10', meter: 0.825 },
      { label: 'Confidence', value: '71%', meter: 0.705 },
      { label: 'Expected return', value: '\u22123.5%' },
    ]);
    expect(card.tags.slice(0)).toEqual([
      { label: 'Valuation', value: 'fair value', outcome: 'neutral' },
      { label: 'Moat', value: 'narrow', outcome: 'neutral' },
      { label: 'Expectations gap', value: '+4.0%', outcome: 'bounded' },
    ]);
    expect(card.label).toBe('Conviction 71 of 100, Quality 8.3 of 10, Confidence 71 percent, Expected return \u22123.5 percent, Valuation fair_value, Moat narrow');
  });

  it('shows missing readouts as a dash with no meter and leaves them out of the label', () => {
    const card = scorecard(verdict({ conviction_score: 40 }));
    expect(card.readouts.map((r) => [r.value, r.meter])).toEqual([
      ['40/100', 0.4],
      ['\u2014', undefined],
      ['\u2014', undefined],
      ['\u2014', undefined],
    ]);
    expect(card.label).toBe('Conviction 40 of 100');
  });

  it.each([
    [0, '+0.0'],
    [12.34, '+12.3'],
    [-0.04, '\u22120.0'],
  ])('signs %j as %j', (value, text) => {
    expect(signedOneDecimal(value)).toBe(text);
  });

  it.each([
    ['passed', { label: 'Status', value: 'passed', outcome: 'supported' }],
    ['passed_with_notes', { label: 'Status', value: 'passed with notes', outcome: 'bounded' }],
    [null, { label: 'Status', value: 'not audited', outcome: 'neutral' }],
  ])('audit tag of %j', (status, tag) => {
    expect(auditTag(status)).toEqual(tag);
  });

  it('title-cases each word', () => {
    expect(titleCase('fairly_valued now')).toBe('Fairly Valued Now');
  });
});

describe('verdict notes', () => {
  it.each([
    [{}, 'Confidence has not been established.'],
    [{ cons: [{ point: 'x' }] }, null],
    [{ confidence: 0 }, null],
  ])('confidence note of %j', (fields, note) => {
    expect(confidenceNote(verdict(fields))).toBe(note);
  });

  it.each([
    [{ conviction: { total: 50, weight_available: 87.6, weight_unknown: 12.4 } }, 'Scored over 88 of 100 weight. 12 could not be scored and was removed from the denominator, not defaulted to zero.'],
    [{ conviction: { total: 50, weight_unknown: 3 } }, 'Scored over 0 of 100 weight. 3 could not be scored and was removed from the denominator, not defaulted to zero.'],
    [{ conviction: { total: 50, weight_unknown: 0 } }, null],
    [{ conviction: { weight_unknown: 5 } }, null],
  ])('weight note of %j', (fields, note) => {
    expect(weightNote(verdict(fields))).toBe(note);
  });

  it.each([
    [{ quality_breakdown: { financial: 6.04, news: -1.25, rows_counted: 14 } }, false, '6.0 financials \u2212 1.3 news \u00b7 14 rows'],
    [{ quality_breakdown: { financial: 6, news: 0.5 } }, false, '6.0 financials + 0.5 news \u00b7 0 rows'],
    [{ quality_breakdown: { financial: 6, news: 0.5 } }, true, null],
    [{ quality_breakdown: { financial: 6, news: 0 } }, false, null],
    [{ quality_breakdown: { news: 1 } }, false, null],
  ])('quality basis of %j (brief %j)', (fields, brief, text) => {
    expect(qualityBasis(verdict(fields), brief)).toBe(text);
  });

  it('reads hard flags tolerantly', () => {
    expect(hardFlags(verdict({ conviction: { hard_flags: [{ flag: 'going_concern', detail: 'Auditor doubt' }, { flag: 'pledge' }, 'odd'] } }))).toEqual([
      { stamp: 'going concern', text: 'Auditor doubt' },
      { stamp: 'pledge', text: 'No detail was recorded.' },
      { stamp: '', text: 'No detail was recorded.' },
    ]);
  });

  it.each([
    [{}, []],
    [{ bear_base_bull: { base: 'Steady' } }, ['Bear:Not filed.:exception', 'Base:Steady:neutral', 'Bull:Not filed.:supported']],
  ])('scenarios of %j', (fields, rows) => {
    expect(scenarios(verdict(fields)).map((s) => `${s.title}:${s.text}:${s.outcome}`)).toEqual(rows);
  });

  it.each([
    [{ stages_completed: 9, stages_total: 9 }, '9/9 STAGES'],
    [{ stages_completed: 9 }, null],
  ])('stages line of %j', (fields, line) => {
    expect(stagesLine(verdict(fields))).toBe(line);
  });
});

import { describe, expect, it } from 'vitest';
import { Audit } from '../../ops/schemas/research';
import { auditContext, auditProvenance, auditReceipts, auditResult, droppedNote, holdItemLine, sourceLine } from './audit-view';

const audit = (fields: Record<string, unknown>): Audit => Audit.parse(fields);
const stamp = (ts: number | null | undefined) => `T${ts}`;

describe('hold banner lines', () => {
  it.each([
    [{ source: 'NSE', title: 'Auditor resigns', published_at: '2026-02-27T09:00:00Z', tier: 'official' }, 'NSE: \u201cAuditor resigns\u201d \u00b7 2026-02-27 \u00b7 filing or regulator \u00b7 receipt kept'],
    [{ source: ' Mint ', title: 'Probe', tier: 'press_wire' }, 'Mint: \u201cProbe\u201d \u00b7 press \u00b7 receipt kept'],
    [{ source: '  ', title: 'Probe' }, 'Source: \u201cProbe\u201d \u00b7 receipt kept'],
    [{ title: '<img src=x onerror=alert(1)>', published_at: '2026-02' }, 'Source: \u201c<img src=x onerror=alert(1)>\u201d \u00b7 2026-02 \u00b7 receipt kept'],
  ])('%j reads %j', (item, line) => {
    expect(holdItemLine(item)).toBe(line);
  });

  it('builds the source line with curly quotes', () => {
    expect(sourceLine(undefined, 'Q3 results')).toBe('Source: \u201cQ3 results\u201d');
  });
});

describe('audit result and provenance', () => {
  it.each([
    [{ ok: true, audit_status: 'passed_with_notes', status: 'failed' }, 'passed with notes', 'bounded'],
    [{ ok: true, status: 'clean' }, 'clean', 'supported'],
    [{ ok: true }, 'unknown', 'neutral'],
    [{ ok: true, audit_status: 'failed' }, 'failed', 'exception'],
    [{ ok: false, audit_status: 'passed' }, 'did not complete', 'exception'],
    [{ audit_status: 'passed' }, 'did not complete', 'exception'],
  ])('%j shows %j (%s)', (fields, text, outcome) => {
    expect(auditResult(audit(fields))).toEqual({ text, outcome });
  });

  it.each([
    [{ ok: true, independent: true, model: 'm-2', revision: 3, prompt_version: 'audit-v4', input_sha256: 'abcdef0123456789ff', created_ts: 1700, cached: true }, ['m-2', 'independent model', 'rev 3', 'audit-v4', 'sha256 abcdef012345\u2026', 'T1700', 'cached']],
    [{ ok: true, input_sha256: 'abcdef01234' }, ['unknown model', 'fresh context']],
    [{ ok: false, independent: true, revision: 0, cached: false }, ['unknown model', 'incomplete attempt', 'rev 0']],
  ])('provenance of %j', (fields, parts) => {
    expect(auditProvenance(audit(fields), stamp)).toEqual(parts);
  });

  it.each([
    [{ ok: true, independent: true }, 'An independent model read the filed stages in a fresh context, with no tools, and checked for contradictions.'],
    [{ ok: true, independent: false }, 'The dossier was audited in a fresh context, with no tools. The audit is not recorded as an independent model.'],
    [{ ok: false, independent: true }, 'This attempt does not establish a completed cross-stage audit result.'],
  ])('context of %j', (fields, sentence) => {
    expect(auditContext(audit(fields))).toBe(sentence);
  });
});

describe('audit receipts', () => {
  const analysis = [
    { category: 'coverage_gap', severity: 'high', note: 'No segment data', paths: ['stages.moat', ''] },
    { severity: 'medium', note: 'Thin' },
    { category: 'x', note: 'Odd' },
  ];

  it('takes the analysis first, toned by severity', () => {
    const receipts = auditReceipts(audit({ ok: true, analysis, findings: [{ claim: 'c' }] }));
    expect(receipts.map((r) => [r.title, r.stamp, r.outcome, r.text, r.paths])).toEqual([
      ['coverage gap', 'severity high', 'exception', 'No segment data', ['stages.moat']],
      ['finding', 'severity medium', 'bounded', 'Thin', []],
      ['x', 'severity unknown', 'neutral', 'Odd', []],
    ]);
  });

  it('falls back to findings, then analyses, then the clean receipt', () => {
    const findings = auditReceipts(audit({ ok: true, analysis: [], findings: [{ claim: 'Margin 20%', verdict: 'contradicted', detail: 'filed 18%', written_path: 'a.b', computed_path: 'c.d' }] }));
    expect(findings).toEqual([{ title: 'contradiction', stamp: '', outcome: 'neutral', text: 'Margin 20% \u2014 contradicted \u2014 filed 18%', paths: ['a.b', 'c.d'] }]);
    expect(auditReceipts(audit({ ok: true, findings: [{ note: 'n', claim: 'c' }] }))[0]!.text).toBe('n');
    const analyses = auditReceipts(audit({ ok: true, analyses: [{ model: 'm', text: 'fine' }] }));
    expect(analyses.map((r) => [r.title, r.stamp, r.text])).toEqual([['analysis', 'm', 'fine']]);
    const clean = auditReceipts(audit({ ok: true }));
    expect(clean).toEqual([{ title: 'No exception found', stamp: 'clean', outcome: 'supported', text: 'No grounded contradiction, coverage gap or cross-stage issue was found across the filed stages.', paths: [] }]);
  });

  it.each([
    [{ ok: false, detail: 'timed out', error_code: 'E_TIMEOUT', analysis }, 'E_TIMEOUT', 'timed out'],
    [{ ok: false, error_code: 'E_TIMEOUT' }, 'E_TIMEOUT', 'E_TIMEOUT'],
    [{ ok: false }, '', 'No reason was returned.'],
  ])('an incomplete audit %j gives only the error receipt', (fields, code, text) => {
    expect(auditReceipts(audit(fields))).toEqual([{ title: 'Audit did not complete', stamp: code, outcome: 'exception', text, paths: [] }]);
  });

  it.each([
    [undefined, null],
    [0, null],
    [1, '1 unusable finding discarded \u2014 each named a field this dossier does not have, or a number it does not contain.'],
    [2, '2 unusable findings discarded \u2014 each named a field this dossier does not have, or a number it does not contain.'],
  ])('dropped %j', (count, note) => {
    expect(droppedNote(count)).toBe(note);
  });
});

import { render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { Audit, ResearchSubjectAnswer } from '../../ops/schemas/research';
import { VerdictSheet } from './VerdictSheet';

const filed = Date.UTC(2026, 2, 1, 4, 30) / 1000; // 10:00 IST
const now = filed * 1000 + 3 * 3_600_000;

const answer = ResearchSubjectAnswer.parse({
  dossier: { id: 11, subject: 'INFY', exchange: 'nse', revision: 2, updated_ts: 1 },
  sector: 'Information technology',
  verdict: {
    created_ts: filed,
    computed: {
      conviction: { total: 71.8, weight_available: 90, weight_unknown: 10, gates_passed: 9, gates_total: 9, hard_flags: [{ flag: 'promoter_pledge', detail: '<b>pledged</b>' }] },
      quality_score: 7.5,
      confidence: 0.7,
      expected_return_pct: -2,
      valuation_verdict: 'fair',
      moat_rating: 'narrow',
      pros: [{ point: '<img src=x onerror=alert(1)>', stage: 'financials' }],
      cons: [],
      red_flags: [{ flag: 'Attrition above peers.', stage: 'management' }],
      bear_base_bull: { bear: 'Slow', bull: 'Fast' },
      stages_completed: 9,
      stages_total: 9,
    },
  },
});

describe('verdict sheet', () => {
  it('lays out the filed verdict as text', () => {
    const audit = Audit.parse({ ok: true, audit_status: 'passed_with_notes' });
    const { container } = render(<VerdictSheet answer={answer} subject="INFY" audit={audit} nowMs={now} />);
    expect(screen.getByText('DOSSIER \u00b7 REVISION 2')).toBeTruthy();
    expect(screen.getByText('FILED 10:00:00 IST \u00b7 3H AGO')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'INFY' })).toBeTruthy();
    expect(container.querySelector('.verdict-identity')!.textContent).toBe('NSE  \u00b7  INFORMATION TECHNOLOGY');
    expect(screen.getByText('Fair')).toBeTruthy();
    expect(screen.getByLabelText('Status passed with notes')).toBeTruthy();
    const card = screen.getByRole('group', { name: /^Conviction 71 of 100, Quality 7.5 of 10, Confidence 70 percent, Expected return \u22122.0 percent/ });
    expect(within(card).getByText('72/100')).toBeTruthy();
    expect(within(card).getByLabelText('Gates 9/9')).toBeTruthy();
    // Conviction 71.8 of 100, quality 7.5 of 10, confidence 0.7; the expected return has no meter.
    expect(within(card).getAllByRole('meter').map((m) => [m.getAttribute('aria-label'), m.getAttribute('aria-valuenow')])).toEqual([
      ['Conviction', '72'],
      ['Quality', '75'],
      ['Confidence', '70'],
    ]);
    expect(screen.getByText('Scored over 90 of 100 weight. 10 could not be scored and was removed from the denominator, not defaulted to zero.')).toBeTruthy();
    expect(screen.getByText('<b>pledged</b>')).toBeTruthy();
    expect(screen.getByText('promoter pledge')).toBeTruthy();
    const supported = screen.getByRole('region', { name: 'Supported by evidence' });
    expect(within(supported).getByText('<img src=x onerror=alert(1)>')).toBeTruthy();
    expect(within(supported).getByText('stage \u00b7 financials')).toBeTruthy();
    expect(within(screen.getByRole('region', { name: 'Material exceptions' })).getByText('None filed.')).toBeTruthy();
    expect(screen.getByText('Attrition above peers.')).toBeTruthy();
    expect(screen.getByText('Not filed.')).toBeTruthy();
    expect(screen.getByText('9/9 STAGES')).toBeTruthy();
    expect(container.querySelector('img, b')).toBeNull();
  });

  it('adds the news read when the brief says something, in place of the quality basis', () => {
    const withNews = ResearchSubjectAnswer.parse({
      ...answer,
      verdict: { ...answer.verdict, computed: { ...answer.verdict!.computed, quality_breakdown: { financial: 6, news: 1 } } },
      plain_brief: { news: { says: 'One item moved the read.', items: [{ headline: '<script>x</script>', source: 'ET', sure: 'confirmed' }], words: { sure: { confirmed: 'Confirmed' } } } },
    });
    const { container } = render(<VerdictSheet answer={withNews} subject="INFY" nowMs={now} />);
    expect(screen.getByRole('heading', { name: 'News read for this assessment' })).toBeTruthy();
    expect(screen.getByText('ET: \u201c<script>x</script>\u201d')).toBeTruthy();
    expect(screen.getByText('Confirmed')).toBeTruthy();
    expect(screen.queryByText('Quality basis')).toBeNull();
    expect(container.querySelector('script')).toBeNull();
  });

  it('reads "not audited" without a verified audit and draws nothing without a computed verdict', () => {
    const first = render(<VerdictSheet answer={answer} subject="INFY" nowMs={now} />);
    expect(screen.getByLabelText('Status not audited')).toBeTruthy();
    first.unmount();
    const { container } = render(<VerdictSheet answer={ResearchSubjectAnswer.parse({ dossier: { id: 1 } })} subject="INFY" nowMs={now} />);
    expect(container.textContent).toBe('');
  });
});

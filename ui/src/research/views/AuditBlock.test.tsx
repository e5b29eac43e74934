import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { Audit, FrozenPayload } from '../../ops/schemas/research';
import { AuditBlock } from './AuditBlock';
import { HoldBanner } from './HoldBanner';

const SHA = '0123456789abcdef0123456789abcdef';

describe('audit block', () => {
  it('shows a failed attempt with only its error receipt', () => {
    const audit = Audit.parse({ ok: false, audit_status: 'passed', error_code: 'E_MODEL', analysis: [{ category: 'gap', note: 'hidden' }], input_sha256: SHA, dropped: 2 });
    const { container } = render(<AuditBlock audit={audit} nowMs={0} />);
    expect(screen.getByLabelText('Result did not complete')).toBeTruthy();
    expect(container.querySelector('.audit-block-provenance')!.textContent).toBe('unknown model  \u00b7  incomplete attempt  \u00b7  sha256 0123456789ab\u2026');
    expect(screen.getByText('This attempt does not establish a completed cross-stage audit result.')).toBeTruthy();
    expect(screen.getByText('Audit did not complete')).toBeTruthy();
    expect(screen.queryByText('hidden')).toBeNull();
    expect(screen.getByText(/^2 unusable findings discarded/)).toBeTruthy();
    const toggle = screen.getByRole('button', { name: 'Audit fingerprint' });
    expect(screen.queryByText(SHA)).toBeNull();
    fireEvent.click(toggle);
    expect(screen.getByText(SHA)).toBeTruthy();
    expect(screen.getByText('Stored input checksum')).toBeTruthy();
  });

  it('renders model text as text', () => {
    const audit = Audit.parse({ ok: true, audit_status: 'passed_with_notes', findings: [{ claim: '<img src=x onerror=alert(1)>', written_path: 'stages.a' }] });
    const { container } = render(<AuditBlock audit={audit} nowMs={0} />);
    expect(screen.getByLabelText('Result passed with notes')).toBeTruthy();
    expect(screen.getByText('<img src=x onerror=alert(1)>')).toBeTruthy();
    expect(screen.getByText('stages.a')).toBeTruthy();
    expect(container.querySelector('img')).toBeNull();
    expect(screen.getByText('The dossier was audited in a fresh context, with no tools. The audit is not recorded as an independent model.')).toBeTruthy();
  });
});

describe('hold banner', () => {
  it('shows the notice, the event, the items and the retention note', () => {
    const frozen = FrozenPayload.parse({
      event: 'auditor_resignation',
      items: [{ title: 'Auditor resigns', url: 'https://example.com/x', source: 'BSE', published_at: '2026-02-27T09:00:00Z', tier: 'official' }],
    });
    const { container } = render(<HoldBanner frozen={frozen} />);
    expect(screen.getByText('On hold \u2014 a red-flag event happened after this research.')).toBeTruthy();
    expect(screen.getByText('A red-flag event was detected after this verdict was computed.')).toBeTruthy();
    expect(screen.getByText('Matched: auditor_resignation')).toBeTruthy();
    expect(screen.getByText('BSE: \u201cAuditor resigns\u201d \u00b7 2026-02-27 \u00b7 filing or regulator \u00b7 receipt kept')).toBeTruthy();
    expect(screen.getByText('The stored verdict is retained for inspection and is unchanged. Restart opens a new revision with this event in evidence.')).toBeTruthy();
    expect(container.querySelector('a')).toBeNull();
  });

  it('uses the payload banner when given', () => {
    render(<HoldBanner frozen={FrozenPayload.parse({ banner: 'Fraud probe opened.' })} />);
    expect(screen.getByText('Fraud probe opened.')).toBeTruthy();
    expect(screen.queryByText(/^Matched:/)).toBeNull();
  });
});

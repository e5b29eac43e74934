import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { durabilityLabel, IpoAnalysisBlocks } from './IpoAnalysisBlocks';
import { normaliseIpoState } from './offering-state';

const driver = (durability: string | null, recurrence: string | null = null) =>
  normaliseIpoState({ earnings_drivers: [{ durability, recurrence }] }).drivers[0]!;

describe('IPO analysis blocks', () => {
  it.each([
    ['non-recurring', 'warn'],
    ['One-time gain', 'warn'],
    ['structural', 'ok'],
    ['recurring', 'ok'],
    ['mixed', 'neutral'],
  ])('tones the durability %j as %j', (label, tone) => {
    expect(durabilityLabel(driver(label))).toEqual({ text: label, tone });
  });

  it('falls back to the recurrence, then to "durability unresolved"', () => {
    expect(durabilityLabel(driver(null, 'recurring')).text).toBe('recurring');
    expect(durabilityLabel(driver(null)).text).toBe('durability unresolved');
  });

  it('states the abstentions and the valuation figures', () => {
    const empty = render(<IpoAnalysisBlocks state={normaliseIpoState({})} idPrefix="a" />);
    expect(screen.getByText('No official subscription snapshot is available.')).toBeTruthy();
    expect(screen.getByText('No reviewed GMP provider observation is available. This is an explicit abstention, not a zero premium.')).toBeTruthy();
    expect(screen.queryByRole('heading', { name: 'Price-band valuation' })).toBeNull();
    empty.unmount();

    render(
      <IpoAnalysisBlocks
        state={normaliseIpoState({
          valuation: { pe_at_band: { low: 21.456, high: 25 }, eps: { normalised: 4 } },
          subscriptions: [{ qib_x: 12.5, provisional: false, as_of: '10:00' }],
          gmp: [{ quote_type: 'kostak_rate', value: 30 }],
        })}
        idPrefix="b"
      />,
    );
    expect(screen.getByText('GMP boundary unresolved')).toBeTruthy();
    expect(screen.getByText('21.46x')).toBeTruthy();
    expect(screen.getByText('QIB 12.50x final · as of 10:00')).toBeTruthy();
    expect(screen.getByText(/^KOSTAK RATE unknown source · unverified ₹30\.00 as of unavailable$/)).toBeTruthy();
  });
});

import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { RangeBar } from './RangeBar';

describe('range bar', () => {
  it('places the base mark and the dots and writes the legend in money', () => {
    const { container } = render(<RangeBar bear={80} base={100} bull={120} price={110} entry={90} currency="INR" />);
    const left = (selector: string) => (container.querySelector(selector) as HTMLElement).style.left;
    expect(left('.range-bar-base')).toBe('50%');
    expect((container.querySelector('.range-bar-loss') as HTMLElement).style.width).toBe('50%');
    expect(left('.range-bar-price')).toBe('75%');
    expect(left('.range-bar-entry')).toBe('25%');
    expect([...container.querySelectorAll('.range-bar-key')].map((key) => key.textContent)).toEqual(['bear ₹80.00', 'base ₹100.00', 'bull ₹120.00', 'price ₹110.00', 'entry ₹90.00']);
  });

  it('leaves out the dots and legend entries it was not given', () => {
    const { container } = render(<RangeBar bear={10} base={12} bull={20} price={null} currency="USD" />);
    expect(container.querySelector('.range-bar-dot')).toBeNull();
    expect(container.querySelector('.range-bar-legend')!.textContent).toBe('bear $10.00base $12.00bull $20.00');
  });
});

import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Freshness, SinceFiled } from '../../ops/schemas/research';
import { SinceFiledCard } from './SinceFiledCard';

const sinceFiled = SinceFiled.parse({
  events: [{ id: 'e', headline: '<img src=x onerror=alert(1)>', source: 'Wire', matches: [{ rule: 'r', label: 'Fraud' }], url: 'https://example.com' }],
  refresh: { stages: ['custom_stage'], full_revision_recommended: true, says: 'Refresh one stage.' },
});
const freshness = Freshness.parse({ state: 'new_since_filed', says: 'Two stories since filing.', price_change_since_filed_pct: -2, next_results: { says: 'Results on 10 Apr.' } });

describe('since-filed card', () => {
  it('shows the events as text and wires both actions', () => {
    const onCheck = vi.fn();
    const onReread = vi.fn();
    const { container } = render(
      <SinceFiledCard sinceFiled={sinceFiled} freshness={freshness} note="Found 2 new items." canCheck checking={false} refreshing={false} onCheck={onCheck} onReread={onReread} />,
    );
    expect(screen.getByText('Two stories since filing.').className).toContain('freshness-staged');
    expect(screen.getByText('Since it was filed the share has moved -2.0%.')).toBeTruthy();
    expect(screen.getByText('Results on 10 Apr.')).toBeTruthy();
    expect(screen.getByText('Wire: \u201c<img src=x onerror=alert(1)>\u201d')).toBeTruthy();
    expect(screen.getByText('Matched: Fraud')).toBeTruthy();
    expect(screen.getByText('Restart, in the header, opens a new revision.')).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe('Found 2 new items.');
    expect(container.querySelector('img, a')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Check for news' }));
    const reread = screen.getByRole('button', { name: 'Re-read the news' });
    expect(reread.getAttribute('title')).toMatch(/^Reopen custom_stage\. /);
    fireEvent.click(reread);
    expect([onCheck.mock.calls.length, onReread.mock.calls.length]).toEqual([1, 1]);
  });

  it('offers no re-read without a refresh and disables the check while checking', () => {
    render(<SinceFiledCard sinceFiled={null} freshness={freshness} note={null} canCheck checking refreshing={false} onCheck={() => {}} onReread={() => {}} />);
    expect(screen.queryByRole('button', { name: 'Re-read the news' })).toBeNull();
    expect(screen.getByRole('button', { name: /Check for news/ }).getAttribute('aria-disabled')).toBe('true');
  });

  it('keeps the focus on the pressed button through its check, and moves no focus to an untouched one', () => {
    const card = (checking: boolean) => (
      <SinceFiledCard sinceFiled={sinceFiled} freshness={freshness} note={null} canCheck checking={checking} refreshing={false} onCheck={() => {}} onReread={() => {}} />
    );
    const { rerender } = render(card(false));
    const check = screen.getByRole('button', { name: 'Check for news' });
    check.focus();
    fireEvent.click(check);
    rerender(card(true));
    // The busy button holds on to the focus: a disabled one would lose it in the browser.
    expect([document.activeElement, check.hasAttribute('disabled')]).toEqual([check, false]);
    rerender(card(false));
    expect(document.activeElement).toBe(check);
    // A check nobody pressed here (the automatic one) leaves the focus where it is.
    check.blur();
    rerender(card(true));
    rerender(card(false));
    expect(document.activeElement).toBe(document.body);
  });
});

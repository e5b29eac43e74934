import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { TurnView } from './TurnView';
import type { Turn } from './transcript';

const reply: Turn = { id: 'a1', role: 'assistant', content: 'Margins held up.', ts: 0 };

describe('Ask again', () => {
  it('keeps the focus when the run it started takes sending away, ignores presses until sending is back', () => {
    const onAskAgain = vi.fn();
    const view = (canSend: boolean) => <TurnView turn={reply} question="How did margins do?" canSend={canSend} nowMs={0} onAskAgain={onAskAgain} onRetry={() => {}} />;
    const { rerender } = render(view(true));
    const again = screen.getByRole('button', { name: 'Ask again' });
    act(() => again.focus());
    fireEvent.click(again);
    rerender(view(false));
    expect([document.activeElement === again, again.hasAttribute('disabled'), again.getAttribute('aria-disabled')]).toEqual([true, false, 'true']);
    fireEvent.click(again);
    expect(onAskAgain.mock.calls).toEqual([['How did margins do?']]);

    rerender(view(true));
    expect(again.getAttribute('aria-disabled')).toBeNull();
    fireEvent.click(again);
    expect(onAskAgain).toHaveBeenCalledTimes(2);
  });

  it('is plainly disabled when sending is unavailable and it does not hold the focus', () => {
    render(<TurnView turn={reply} question="How did margins do?" canSend={false} nowMs={0} onAskAgain={() => {}} onRetry={() => {}} />);
    expect((screen.getByRole('button', { name: 'Ask again' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

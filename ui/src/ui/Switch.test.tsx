import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Switch } from './Switch';

// A row whose switch is busy while its change is saved, as the settings rows are.
function SavingRow({ save }: { save: (on: boolean) => Promise<void> }) {
  const [on, setOn] = useState(false);
  const [busy, setBusy] = useState(false);
  const change = (next: boolean) => {
    setBusy(true);
    void save(next).then(() => {
      setOn(next);
      setBusy(false);
    });
  };
  return (
    <>
      <Switch on={on} label="Use in research" disabled={busy} onChange={change} />
      <input aria-label="next" />
    </>
  );
}

const state = (element: HTMLElement) => [document.activeElement === element, element.hasAttribute('disabled'), element.getAttribute('aria-disabled')];

describe('a switch pressed from the keyboard', () => {
  it('keeps the focus while its change is saved, ignores presses meanwhile, and is disabled once the focus moves on', async () => {
    let finish = () => {};
    const save = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    render(<SavingRow save={save} />);
    const toggle = screen.getByRole('switch', { name: 'Use in research' });
    act(() => toggle.focus());
    fireEvent.click(toggle);
    expect(state(toggle)).toEqual([true, false, 'true']);
    fireEvent.click(toggle);
    expect(save.mock.calls).toEqual([[true]]);

    await act(async () => finish());
    expect([...state(toggle), toggle.getAttribute('aria-checked')]).toEqual([true, false, null, 'true']);
    fireEvent.click(toggle);
    expect(save.mock.calls).toEqual([[true], [false]]);
    act(() => screen.getByRole('textbox', { name: 'next' }).focus());
    expect(state(toggle)).toEqual([false, true, null]);
  });
});

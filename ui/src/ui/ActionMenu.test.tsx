import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ActionMenu } from './ActionMenu';

// A row that is busy while the chosen entry runs, as the settings rows are.
function BusyRow({ onRecheck }: { onRecheck: () => void }) {
  const [busy, setBusy] = useState(false);
  const entries = [
    {
      title: 'Recheck',
      onSelect: () => {
        setBusy(true);
        onRecheck();
      },
    },
  ];
  return (
    <>
      <ActionMenu subject="Kite" entries={entries} disabled={busy} />
      <button type="button" onClick={() => setBusy(false)}>
        Finish
      </button>
    </>
  );
}

describe('the actions button of a row', () => {
  it('takes the focus back from its menu when the chosen entry makes the row busy, and opens nothing until the row is done', () => {
    const onRecheck = vi.fn();
    render(<BusyRow onRecheck={onRecheck} />);
    const trigger = screen.getByRole('button', { name: 'Kite actions' });
    act(() => trigger.focus());
    fireEvent.click(trigger);
    fireEvent.click(within(screen.getByRole('menu', { name: 'Kite actions' })).getByRole('menuitem', { name: 'Recheck' }));
    expect(screen.queryByRole('menu')).toBeNull();
    expect([document.activeElement === trigger, trigger.hasAttribute('disabled'), trigger.getAttribute('aria-disabled')]).toEqual([true, false, 'true']);
    fireEvent.click(trigger);
    expect(screen.queryByRole('menu')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Finish' }));
    fireEvent.click(trigger);
    expect(screen.getByRole('menu', { name: 'Kite actions' })).toBeTruthy();
    expect(onRecheck).toHaveBeenCalledTimes(1);
  });
});

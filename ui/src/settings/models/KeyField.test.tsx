import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { KeyField } from './KeyField';

// Busy from the submit until the test settles it, as a saving card is.
function SavingKey({ saved }: { saved: string[] }) {
  const [busy, setBusy] = useState(false);
  return (
    <>
      <KeyField
        label="API key"
        placeholder="Paste key"
        busy={busy}
        onSubmit={(key) => {
          saved.push(key);
          setBusy(true);
        }}
      />
      <button type="button" onClick={() => setBusy(false)}>
        settle
      </button>
    </>
  );
}

describe('KeyField while its own save runs', () => {
  it('keeps the focus, takes no typing or second submit, and is editable again afterwards', () => {
    const saved: string[] = [];
    render(<SavingKey saved={saved} />);
    const field = screen.getByLabelText('API key') as HTMLInputElement;
    field.focus();
    fireEvent.change(field, { target: { value: ' sk-one ' } });
    fireEvent.submit(field.form!);

    expect(saved).toEqual(['sk-one']);
    expect(document.activeElement).toBe(field);
    // Disabled would drop the focus to the page in the browser; read-only keeps it and refuses typing.
    expect(field.disabled).toBe(false);
    expect(field.readOnly).toBe(true);
    expect(field.getAttribute('aria-disabled')).toBe('true');
    expect(field.getAttribute('aria-busy')).toBe('true');
    fireEvent.submit(field.form!);
    expect(saved).toEqual(['sk-one']);

    act(() => screen.getByText('settle').click());
    expect(field.readOnly).toBe(false);
    expect(field.hasAttribute('aria-disabled')).toBe(false);
    fireEvent.change(field, { target: { value: 'sk-two' } });
    fireEvent.submit(field.form!);
    expect(saved).toEqual(['sk-one', 'sk-two']);
  });
});

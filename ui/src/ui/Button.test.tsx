import { act, fireEvent, render, screen } from '@testing-library/react';
import type { ReactElement } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Button, IconButton, LabelButton } from './Button';

// jsdom keeps the focus on a disabled element, where Chromium drops it on the
// page: what keeps the focus in the browser is that the button never gets the
// `disabled` attribute while it holds it. Enter and Space reach a button as a click.
type Make = (props: { busy: boolean; disabled: boolean; onClick: () => void }) => ReactElement;

const kinds: [string, Make][] = [
  ['Button', (props) => <Button {...props}>Check for news</Button>],
  ['IconButton', (props) => <IconButton label="Check for news" icon="refresh" {...props} />],
];

function shown(make: Make, state: { busy: boolean; disabled: boolean }, onClick: () => void) {
  return make({ ...state, onClick });
}

const held = (button: HTMLElement) => [document.activeElement === button, button.hasAttribute('disabled'), button.getAttribute('aria-disabled')];

describe.each(kinds)('%s that holds the focus', (_name, make) => {
  it('keeps it while busy, ignores presses, and answers them again once done', () => {
    const onClick = vi.fn();
    const { rerender } = render(shown(make, { busy: false, disabled: false }, onClick));
    const button = screen.getByRole('button', { name: 'Check for news' });
    act(() => button.focus());
    fireEvent.click(button);
    rerender(shown(make, { busy: true, disabled: false }, onClick));
    expect(held(button)).toEqual([true, false, 'true']);
    expect(screen.getByRole('status', { name: 'Working' })).toBeTruthy();
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);

    rerender(shown(make, { busy: false, disabled: false }, onClick));
    expect(held(button)).toEqual([true, false, null]);
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['busy and disabled at once', { busy: true, disabled: true }],
    ['disabled after its action', { busy: false, disabled: true }],
  ])('keeps it when %s, and is disabled once the focus moves on', (_case, state) => {
    const onClick = vi.fn();
    const { rerender } = render(
      <>
        {shown(make, { busy: false, disabled: false }, onClick)}
        <input aria-label="next" />
      </>,
    );
    const button = screen.getByRole('button', { name: 'Check for news' });
    act(() => button.focus());
    const again = (
      <>
        {shown(make, state, onClick)}
        <input aria-label="next" />
      </>
    );
    rerender(again);
    expect(held(button)).toEqual([true, false, 'true']);
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();

    act(() => screen.getByRole('textbox', { name: 'next' }).focus());
    expect(held(button)).toEqual([false, !state.busy, state.busy ? 'true' : null]);
  });
});

describe('an unavailable button', () => {
  it.each([
    ['Button', <Button disabled>Save</Button>],
    ['IconButton', <IconButton label="Save" icon="refresh" disabled />],
    ['LabelButton', <LabelButton title="Save" disabled />],
  ])('%s never focused is plainly disabled', (_name, element) => {
    render(element);
    const button = screen.getByRole('button', { name: 'Save' });
    expect([button.hasAttribute('disabled'), button.getAttribute('aria-disabled')]).toEqual([true, null]);
  });

  it('does not send its form again while busy', () => {
    const onSubmit = vi.fn((event: { preventDefault: () => void }) => event.preventDefault());
    const form = (busy: boolean) => (
      <form onSubmit={onSubmit}>
        <Button type="submit" busy={busy}>
          Sign in
        </Button>
      </form>
    );
    const { rerender } = render(form(false));
    const button = screen.getByRole('button', { name: 'Sign in' });
    fireEvent.click(button);
    rerender(form(true));
    fireEvent.click(button);
    expect(onSubmit).toHaveBeenCalledTimes(1);
  });

  it('passes its own focus handlers through', () => {
    const onFocus = vi.fn();
    const onBlur = vi.fn();
    render(
      <Button onFocus={onFocus} onBlur={onBlur}>
        Save
      </Button>,
    );
    const button = screen.getByRole('button', { name: 'Save' });
    act(() => button.focus());
    act(() => button.blur());
    expect([onFocus.mock.calls.length, onBlur.mock.calls.length]).toEqual([1, 1]);
  });
});

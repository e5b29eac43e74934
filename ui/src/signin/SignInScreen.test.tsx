import { act, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { SignInScreen } from './SignInScreen';
import type { FakeHostBridge } from '../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../tests/support/render-app';


let host: FakeHostBridge;
beforeEach(() => {
  host = resetApp({ phase: 'sign-in' });
});

const SIGN_IN_ACTIONS = ['Continue with Google', 'Sign in on another device', 'Sign in', 'Sign up', 'Forgot password?', 'Resend confirmation email'];
const disabled = (name: string) => (screen.getByRole('button', { name }) as HTMLButtonElement).disabled;

describe('the sign-in screen', () => {
  it.each([
    { name: 'nothing pending', record: { session: 'none', signout_pending: false, notice: null }, locked: false, retry: null },
    { name: 'a pending sign-out', record: { session: 'none', signout_pending: true, notice: 'Sign-out did not finish.' }, locked: true, retry: 'Retry sign out' },
    { name: 'a session to verify again', record: { session: 'retry', signout_pending: false, notice: null }, locked: true, retry: 'Retry session verification' },
  ])('with $name the sign-in actions are locked: $locked', async ({ record, locked, retry }) => {
    host.handle('auth_state', () => record);
    renderApp(<SignInScreen />);
    await act(settle);
    for (const name of SIGN_IN_ACTIONS) expect([name, disabled(name)]).toEqual([name, locked]);
    if (retry) expect(disabled(retry)).toBe(false);
    if (record.notice) expect(screen.getByRole('alert').textContent).toContain(record.notice);
  });

  it('offers Apple only when the host has it configured', async () => {
    const { unmount } = renderApp(<SignInScreen />);
    expect(screen.queryByRole('button', { name: 'Continue with Apple' })).toBeNull();
    unmount();
    resetApp({ phase: 'sign-in', appleAvailable: true });
    renderApp(<SignInScreen />);
    expect(screen.getByRole('button', { name: 'Continue with Apple' })).toBeTruthy();
    await act(settle);
  });

  it('does not read the session record while signing out, and shows the sign-out line', async () => {
    resetApp({ phase: 'sign-in', signingOut: true }).handle('auth_state', () => ({ session: 'none', signout_pending: false, notice: null }));
    renderApp(<SignInScreen />);
    await act(settle);
    expect(screen.getByText('Signing out and stopping the research core…')).toBeTruthy();
    expect(disabled('Continue with Google')).toBe(true);
  });

  it('offers "Retry core startup" to a signed-in user whose core did not start', async () => {
    resetApp({ phase: 'sign-in', session: { email: 'a@b.c', provider: 'google', exp: 1 }, launchError: 'Core failed.' });
    renderApp(<SignInScreen />);
    await act(settle);
    expect(screen.getByRole('button', { name: 'Retry core startup' })).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toContain('Core failed.');
  });
});

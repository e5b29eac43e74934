import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { appStore } from '../store/app-store';
import { SignInNotices } from './SignInNotices';

const UNVERIFIABLE = "Corvane couldn't verify your session. Sign in again to continue.";

function alerts(container: HTMLElement) {
  return [...container.querySelectorAll('[role="alert"], .notice-line')].map((line) => line.textContent?.trim());
}

describe('sign-in notices', () => {
  afterEach(() => act(() => appStore.setState({ lastError: null, launchError: null })));

  it.each([
    ['the launch error repeats the session notice', UNVERIFIABLE, null, `  ${UNVERIFIABLE} `, [UNVERIFIABLE]],
    ['the last error repeats the session notice', UNVERIFIABLE, UNVERIFIABLE, null, [UNVERIFIABLE]],
    ['a different launch error', UNVERIFIABLE, null, 'The core could not start.', [UNVERIFIABLE, 'The core could not start.']],
    ['no session notice', null, null, 'The core could not start.', ['The core could not start.']],
  ])('%s', (_case, notice, lastError, launchError, shown) => {
    act(() => appStore.setState({ lastError, launchError }));
    const { container } = render(<SignInNotices sessionNotice={notice} />);
    expect(alerts(container)).toEqual(shown);
  });
});

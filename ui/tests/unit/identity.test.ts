import { describe, expect, it } from 'vitest';
import { displayName, initials, providerLabel } from '../../src/shell/account/identity';

describe('account identity', () => {
  it.each([
    ['asha.rao@example.com', null, 'Asha Rao', 'AR'],
    ['ASHA_rao-k@example.com', null, 'Asha Rao K', 'AR'],
    ['abc123@privaterelay.appleid.com', null, 'Operator', 'O'],
    ['x@PrivateRelay.AppleID.com', null, 'Operator', 'O'],
    ['@example.com', null, 'Operator', 'O'],
    ['..@example.com', null, '', '?'],
    ['asha@example.com', 'Captain Nemo', 'Captain Nemo', 'CN'],
  ])('%s (override %s) is "%s" with initials %s', (email, override, name, letters) => {
    expect(displayName(email, override)).toBe(name);
    expect(initials(displayName(email, override))).toBe(letters);
  });

  it.each([
    ['google', 'Google'],
    ['apple', 'Apple'],
    ['email', 'Email'],
    ['other', 'Account'],
  ])('provider %s reads %s', (provider, label) => {
    expect(providerLabel(provider)).toBe(label);
  });
});

import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { dateLabel, displayName, initials, providerLabel } from './identity';

describe('account identity', () => {
  it.each([
    ['asha.rao@example.com', null, 'Asha Rao', 'AR'],
    ['ASHA_rao-k@example.com', null, 'Asha Rao K', 'AR'],
    ['abc123@privaterelay.appleid.com', null, 'Operator', 'O'],
    ['x@PrivateRelay.AppleID.com', null, 'Operator', 'O'],
    ['@example.com', null, 'Operator', 'O'],
    ['..@example.com', null, '', '?'],
    ['asha@example.com', 'Captain Nemo', 'Captain Nemo', 'CN'],
    ['first.last_name@example.com', null, 'First Last Name', 'FL'],
    ['github', null, 'Github', 'G'],
    // Letters outside the basic plane stay whole; case changes follow English rules.
    ['𝐚lpha.ßeta@example.com', null, '𝐚lpha SSeta', '𝐚S'],
    ['istanbul.İzmir@example.com', null, 'Istanbul İzmir', 'Iİ'],
  ])('%s (override %s) is "%s" with initials %s', (email, override, name, letters) => {
    expect(displayName(email, override)).toBe(name);
    expect(initials(displayName(email, override))).toBe(letters);
  });

  it.each([
    ['google', 'Google'],
    ['apple', 'Apple'],
    ['email', 'Email'],
    ['other', 'Account'],
    ['github', 'Account'],
  ])('provider %s reads %s', (provider, label) => {
    expect(providerLabel(provider)).toBe(label);
  });
});

describe('the date label', () => {
  const zone = process.env['TZ'];
  beforeEach(() => {
    process.env['TZ'] = 'America/New_York';
  });
  afterEach(() => {
    if (zone === undefined) delete process.env['TZ'];
    else process.env['TZ'] = zone;
  });

  it.each([
    ['Unix seconds as digits', '1767225600', '31 Dec 2025'],
    ['Unix seconds as a number', 1767225600, '31 Dec 2025'],
    ['seconds with a decimal part', '1767225600.5', '31 Dec 2025'],
    ['a calendar day is that local day', '2026-03-04', '4 Mar 2026'],
    ['an ISO time', '2026-03-04T12:00:00Z', '4 Mar 2026'],
    ['zero', 0, '—'],
    ['zero as text', '0', '—'],
    ['a negative text', '-5', '—'],
    ['words', 'soon', '—'],
    ['nothing', null, '—'],
    ['an empty text', '', '—'],
  ])('%s', (_case, value, label) => {
    expect(dateLabel(value)).toBe(label);
  });
});

import { describe, expect, it } from 'vitest';
import { halfEvenDigits } from '../../src/format/half-even';
import {
  direction,
  formatChange,
  formatCompactCount,
  formatMoney,
  formatNumber,
  formatPrice,
  formatSignedMoney,
  formatSignedPercent,
  formatTwoDecimals,
  pnlClass,
} from '../../src/format/numbers';
import {
  formatDateTime,
  formatElapsed,
  formatRelativeAge,
  istClockLabel,
  istDayKey,
  istDayLabel,
  istStampLabel,
} from '../../src/format/time';
import { shortcutLabel, detectPlatform, devicePhrase } from '../../src/platform';

describe('half-even rounding', () => {
  it.each([
    [0.125, 2, '0.12'],
    [0.375, 2, '0.38'],
    [1.005, 2, '1.00'],
    [2.5, 0, '2'],
    [3.5, 0, '4'],
    [2.25, 1, '2.2'],
    [2.35, 1, '2.4'],
    [1234567.5, 2, '1234567.50'],
    [0.000001, 6, '0.000001'],
  ])('%d to %d places is %s', (value, places, expected) => {
    expect(halfEvenDigits(value, places)).toBe(expected);
  });
});

describe('numbers', () => {
  it.each([
    ['INR lakh grouping', () => formatMoney(1234567.5), '₹12,34,567.50'],
    ['USD US grouping', () => formatMoney(1234567.5, ' usd '), '$1,234,567.50'],
    ['not a currency', () => formatMoney(1234567.5, 'XYZ'), 'XYZ 1234567.50'],
    ['empty code is INR', () => formatMoney(12, ''), '₹12.00'],
    ['money half-even', () => formatMoney(0.125), '₹0.12'],
    ['missing money', () => formatMoney(null), '—'],
    ['signed money negative', () => formatSignedMoney(-5, 'USD'), '−$5.00'],
    ['signed money zero', () => formatSignedMoney(0, 'USD'), '$0.00'],
    ['plain number', () => formatNumber(1234567.125), '12,34,567.12'],
    ['plain number at most two places', () => formatNumber(5), '5'],
    ['two decimals', () => formatTwoDecimals(5), '5.00'],
    ['signed percent zero', () => formatSignedPercent(0), '0.00%'],
    ['signed percent', () => formatSignedPercent(-1.005), '−1.00%'],
    ['change −2.25', () => formatChange(-2.25), '−2.2%'],
    ['change −2.35', () => formatChange(-2.35), '−2.4%'],
    ['change 0', () => formatChange(0), '+0.0%'],
    ['change infinite', () => formatChange(Infinity), '—'],
    ['price from 1', () => formatPrice(1234.5), '1234.50'],
    ['price below 1', () => formatPrice(0.1234565), '0.123456'],
    ['compact 950', () => formatCompactCount(950), '950'],
    ['compact 1500', () => formatCompactCount(1500), '1.5k'],
    ['compact 12400', () => formatCompactCount(12400), '12k'],
    ['compact 9960', () => formatCompactCount(9960), '10.0k'],
    ['compact NaN', () => formatCompactCount(NaN), '—'],
  ])('%s', (_name, run, expected) => {
    expect(run()).toBe(expected);
  });

  it.each([
    [3, 'long', 'pnl-long'],
    [-3, 'short', 'pnl-short'],
    [0, 'flat', 'pnl-flat'],
    [null, 'flat', 'pnl-flat'],
  ] as const)('direction of %s', (value, dir, cls) => {
    expect([direction(value), pnlClass(value)]).toEqual([dir, cls]);
  });
});

describe('times', () => {
  // 2025-11-05 14:03:09 IST = 08:33:09 UTC
  const now = Date.UTC(2025, 10, 5, 8, 33, 9);

  it('runs in a zone other than India, so nothing passes by inheriting it', () => {
    expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe('America/Los_Angeles');
  });

  it.each([
    ['day key', () => istDayKey(now), '2025-11-05'],
    ['today', () => istDayLabel(now - 3600_000, now), 'Today'],
    ['23:59 IST yesterday', () => istDayLabel(Date.UTC(2025, 10, 4, 18, 29), now), 'Yesterday'],
    ['00:00 IST today', () => istDayLabel(Date.UTC(2025, 10, 4, 18, 30), now), 'Today'],
    ['older day, Sep without commas', () => istDayLabel(Date.UTC(2025, 8, 10, 6), now), 'Wed 10 Sep 2025'],
    ['clock today', () => istClockLabel(now, now), '14:03:09 IST'],
    ['clock another day', () => istClockLabel(Date.UTC(2025, 10, 4, 8, 33), now), '04 Nov 14:03 IST'],
    ['stamp just now', () => istStampLabel(now / 1000, now), '14:03:09 IST · just now'],
    ['stamp minutes ago', () => istStampLabel(now - 300_000, now), '13:58:09 IST · 5m ago'],
    ['stamp of nothing', () => istStampLabel(0, now), '—'],
    ['elapsed', () => formatElapsed(0, 187_900), '3:07'],
  ])('%s', (_name, run, expected) => {
    expect(run()).toBe(expected);
  });

  it.each([
    [30, 'just now'],
    [300, '5m'],
    [7200, '2h'],
    [3 * 86_400, '3d'],
  ])('an age of %d s is %s, the same given in ms', (age, expected) => {
    const seconds = now / 1000 - age;
    expect(formatRelativeAge(seconds, now)).toBe(expected);
    expect(formatRelativeAge(seconds * 1000, now)).toBe(expected);
  });

  it('dates in local time with a 12-hour clock', () => {
    const local = new Date(2025, 10, 5, 15, 4).getTime() / 1000;
    expect(formatDateTime(local)).toBe('5 Nov 2025 at 3:04 PM');
  });
});

describe('platform words', () => {
  it.each([
    ['⌘⇧V', 'Ctrl+Shift+V'],
    ['⌘,', 'Ctrl+,'],
    ['⌥↵', 'Alt+Enter'],
    ['⌘⌃K', 'Ctrl+Ctrl+K'],
  ])('%s reads %s', (glyphs, words) => {
    expect(shortcutLabel(glyphs, 'linux')).toBe(words);
    expect(shortcutLabel(glyphs, 'macos')).toBe(glyphs);
  });

  it.each([
    [{ platform: 'Linux x86_64', userAgent: 'Mozilla/5.0 (X11; Linux x86_64)' }, 'linux', 'this computer'],
    [{ platform: 'MacIntel', userAgent: 'Mozilla/5.0 (Macintosh)' }, 'macos', 'this Mac'],
    [{ platform: 'Win32', userAgent: 'Mozilla/5.0 (Windows NT 10.0)' }, 'windows', 'this computer'],
  ])('%j is %s', (nav, os, phrase) => {
    const detected = detectPlatform(nav);
    expect([detected, devicePhrase(detected)]).toEqual([os, phrase]);
  });
});

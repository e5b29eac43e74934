// Run with the computer's zone pinned to America/Los_Angeles.
import { describe, expect, it } from 'vitest';
import { asOfFieldValue, asOfText } from './as-of';

describe('the evidence As of', () => {
  it('runs in the pinned zone', () => {
    expect(new Date(2025, 1, 28).getTimezoneOffset()).toBe(480);
  });

  it.each([
    ['2025-02-28T10:00', '2025-02-28T10:00:00-08:00'],
    ['2025-02-28T10:00:05.123', '2025-02-28T10:00:05-08:00'],
    ['2024-02-29T23:59:59', '2024-02-29T23:59:59-08:00'],
    ['2025-07-04T09:30', '2025-07-04T09:30:00-07:00'],
    ['2025-03-09T03:30', '2025-03-09T03:30:00-07:00'],
    [' 2025-02-28T10:00 ', '2025-02-28T10:00:00-08:00'],
    ['2025-02-30T10:00', null],
    ['2025-02-29T10:00', null],
    ['2025-03-09T02:30', null],
    ['2025-02-28T10:00:05.1234', null],
    ['2025-02-28T24:00', null],
    ['2025-02-28T10:60', null],
    ['2025-02-28T10:00:60', null],
    ['2025-13-01T10:00', null],
    ['2025-02-28 10:00', null],
    ['2025-02-28T10:00Z', null],
    ['2025-2-28T10:00', null],
    ['', null],
  ])('%s is sent as %s', (typed, sent) => {
    expect(asOfText(typed)).toBe(sent);
  });

  it('starts at now, to the minute, in local time', () => {
    expect(asOfFieldValue(new Date(Date.UTC(2026, 2, 2, 4, 30, 59)))).toBe('2026-03-01T20:30');
  });
});

import { describe, expect, it } from 'vitest';
import { buildSnapshot, dayMoves, marketLines, readSnapshot, type FeederInputs } from './mirror';

const signedIn: FeederInputs = { conn: 'connected', coreState: 'ready', phase: 'shell', run: null, overview: undefined };

describe('day moves', () => {
  it.each([
    ['value-weighted per currency', [
      { market_value: 100, day_change_pct: 2, price_currency: 'INR' },
      { market_value: 300, day_change_pct: -1, price_currency: 'INR' },
    ], [{ currency: 'INR', pct: -0.25, valued: 400 }]],
    ['cash, missing and non-finite figures left out', [
      { market_value: 100, day_change_pct: 1, asset_class: 'cash' },
      { market_value: 100, day_change_pct: null },
      { market_value: Number.NaN, day_change_pct: 1 },
      { market_value: 50, day_change_pct: 4, currency: 'INR' },
    ], [{ currency: 'INR', pct: 4, valued: 50 }]],
    ['grouped by price currency, else currency, else empty, in text order', [
      { market_value: 10, day_change_pct: 1, price_currency: 'USD', currency: 'INR' },
      { market_value: 10, day_change_pct: 1, currency: 'INR' },
      { market_value: 10, day_change_pct: 1 },
    ], [{ currency: '', pct: 1, valued: 10 }, { currency: 'INR', pct: 1, valued: 10 }, { currency: 'USD', pct: 1, valued: 10 }]],
    ['a zero-valued group reads 0, not NaN', [{ market_value: 0, day_change_pct: 3, currency: 'INR' }], [{ currency: 'INR', pct: 0, valued: 0 }]],
  ])('%s', (_name, holdings, expected) => {
    expect(dayMoves(holdings)).toEqual(expected);
  });
});

describe('market lines', () => {
  it('takes the first three indices with their own figures only, and only finite sparkline points', () => {
    const lines = marketLines([
      { label: 'Nifty 50', day_change_pct: 0.5, price: 22000, prev_close: 21890, sparkline: [1, null, 'x', 2, Number.POSITIVE_INFINITY] },
      { spec: '^BSESN', ...{ value: 73000, change_pct: 0.4 } },
      { id: 'vix', label: 50 },
      { label: 'fourth' },
    ]);
    expect(lines).toEqual([
      { label: 'Nifty 50', pct: 0.5, price: 22000, prev_close: 21890, sparkline: [1, 2] },
      { label: '^BSESN', pct: null, price: null, prev_close: null, sparkline: [] },
      { label: '50', pct: null, price: null, prev_close: null, sparkline: [] },
    ]);
  });

  it('sends a non-finite percent as null', () => {
    expect(marketLines([{ label: 'x', day_change_pct: Number.NaN }])[0]?.pct).toBeNull();
  });
});

describe('the snapshot', () => {
  it.each([
    ['signed out', { ...signedIn, phase: 'sign-in', conn: 'disconnected' as const }, { conn: 'disconnected', signed_in: false, loaded: false }],
    ['setup counts as signed in', { ...signedIn, phase: 'setup' }, { conn: 'connected', signed_in: true, loaded: false }],
    ['onboarding counts as signed in', { ...signedIn, phase: 'onboarding' }, { signed_in: true }],
    ['a core that gave up reads exhausted', { ...signedIn, conn: 'disconnected' as const, coreState: 'restart-exhausted' }, { conn: 'exhausted' }],
    ['an overview makes it loaded', { ...signedIn, overview: { holdings: [], indices: [] } }, { loaded: true }],
  ])('%s', (_name, inputs, expected) => {
    expect(buildSnapshot(inputs)).toMatchObject(expected);
  });

  it.each([
    ['the subject and its turns', { subject: 'TCS', turns: 3 }, { subject: 'TCS', step: 3 }],
    ['an offering by its label', { subject: 'ipo-4411', label: 'Acme Foods IPO', turns: 1 }, { subject: 'Acme Foods IPO', step: 1 }],
    ['twelve turns read as step 10', { subject: 'TCS', turns: 12 }, { subject: 'TCS', step: 10 }],
  ])('research: %s', (_name, run, expected) => {
    const snapshot = buildSnapshot({ ...signedIn, run });
    expect(snapshot.research).toEqual(expected);
    expect(snapshot.day_moves).toEqual([]);
    expect(snapshot.markets).toEqual([]);
  });

  it('reads a forwarded snapshot and refuses what is none', () => {
    expect(readSnapshot(null)).toBeNull();
    expect(readSnapshot([1])).toBeNull();
    expect(readSnapshot({ conn: 'weird', loaded: true, day_moves: [{ currency: 'INR', pct: 'x' }], research: { subject: 'A', step: 2 } })).toEqual({
      conn: 'disconnected',
      signed_in: false,
      loaded: true,
      day_moves: [{ currency: 'INR', pct: 0, valued: 0 }],
      research: { subject: 'A', step: 2 },
      markets: [],
    });
  });
});

import { describe, expect, it } from 'vitest';
import { decodeAnswer } from '../../core/decode';
import { IpoDossier } from '../../ops/schemas/ipo';
import { candidatePayload, normaliseCandidate, savedOfferings } from './candidates';
import { growthText, metaLine, periodSpan, priceBandText, scheduleLine, sizeText, titleCase } from './display';
import { ipoProgress } from './ipo-stages';
import { normaliseIpoState } from './offering-state';
import { isOfficiallyVerified, officialLink } from './official-links';
import { parseLooseNumber, readFlag, readNumber, recordList } from './readers';
import { currentSubtitle } from './side-texts';

describe('tolerant readers', () => {
  it.each([
    ['₹1,234', 1234],
    ['₹1,234.50', 1234.5],
    [' -12.5e2 ', -1250],
    ['.5', 0.5],
    ['n/a', null],
    ['NA', null],
    ['Not Available', null],
    ['—', null],
    ['', null],
    ['0x10', null],
    ['12abc', null],
    ['Infinity', null],
    ['1e', null],
  ])('reads %j as %j', (text, expected) => {
    expect(parseLooseNumber(text)).toBe(expected);
  });

  it('skips unusable values and takes the next key', () => {
    expect(readNumber({ a: 'n/a', b: '0x10', c: NaN, d: '₹2,000' }, ['a', 'b', 'c', 'd'])).toBe(2000);
    expect(readNumber({ a: 'unknown' }, ['a'])).toBeNull();
  });

  it.each([
    ['Verified', true],
    ['0', false],
    ['yes', true],
    ['unverified', false],
    [2, true],
    [0, false],
    ['maybe', null],
  ])('reads the flag %j as %j', (value, expected) => {
    expect(readFlag({ f: value }, ['f'])).toBe(expected);
  });

  it('takes a single object as a one-entry list and drops what is not an object', () => {
    expect(recordList({ a: 1 })).toEqual([{ a: 1 }]);
    expect(recordList([{ a: 1 }, 'x', null, [1], { b: 2 }])).toEqual([{ a: 1 }, { b: 2 }]);
    expect(recordList('x')).toEqual([]);
  });
});

describe('candidates and verification', () => {
  it('always sends name, exchange_segment and match_reasons, and leaves out the rest when missing', () => {
    const bare = normaliseCandidate({});
    expect(bare.name).toBe('Unknown issuer');
    expect(bare.id).toBe('Unknown issuer');
    expect(candidatePayload(bare)).toEqual({ name: 'Unknown issuer', exchange_segment: '', match_reasons: [], verified: false });
    const full = normaliseCandidate({
      id: 42,
      canonical_name: 'Acme Ltd',
      exchange_segment: 'NSE, BSE ',
      issue_type: 'mainboard',
      lifecycle: 'open',
      match_type: 'exact',
      official_source_url: 'https://www.nseindia.com/ipo/acme',
    });
    expect(candidatePayload(full)).toEqual({
      offering_id: '42',
      name: 'Acme Ltd',
      issue_type: 'mainboard',
      lifecycle: 'open',
      exchange_segment: 'NSE, BSE',
      official_url: 'https://www.nseindia.com/ipo/acme',
      match_reasons: ['exact'],
      verified: true,
    });
  });

  it.each([
    [{ offering_id: '', offering_key: 'k1', name: 'A' }, 'k1'],
    [{ official_url: 'https://x.in/a', name: 'A' }, 'https://x.in/a'],
    [{ name: 'A' }, 'A'],
    [{ offering_id: 7, offering_key: 'k1' }, '7'],
  ])('takes the id of %j as %j', (record, id) => {
    expect(normaliseCandidate(record).id).toBe(id);
  });

  it.each([
    [null, 'https://www.nseindia.com/ipo', true, 'https://www.nseindia.com/ipo'],
    [null, 'http://www.bseindia.com/ipo', true, null],
    [null, 'https://sebi.gov.in/x', true, 'https://sebi.gov.in/x'],
    [null, 'https://evilnseindia.com/', false, 'https://evilnseindia.com/'],
    [null, 'https://nseindia.com.example/', false, 'https://nseindia.com.example/'],
    [null, null, false, null],
    [false, 'https://www.nseindia.com/ipo', false, 'https://www.nseindia.com/ipo'],
    [true, 'https://user:pw@www.nseindia.com/', true, null],
    [true, 'javascript:alert(1)', true, null],
  ])('flag %j and %j: verified %j, link %j', (flag, url, verified, link) => {
    expect(isOfficiallyVerified(flag, url)).toBe(verified);
    expect(officialLink(url)).toBe(link);
  });

  it('lists saved offerings unless saved is false', () => {
    const rows = savedOfferings([
      { offering_id: 'a', display_name: 'Acme', proposed_exchanges: ['NSE'], issue_open_date: '2026-03-04' },
      { id: 'b', saved: false },
      'junk',
      { issuer_name: 'Beta' },
    ]);
    expect(rows.map((r) => [r.id, r.name, r.exchanges, r.openDate])).toEqual([
      ['a', 'Acme', ['NSE'], '2026-03-04'],
      ['Beta', 'Beta', [], null],
    ]);
  });
});

describe('offering state', () => {
  it('fills the band from price_band and marks crore-only sizes', () => {
    const state = normaliseIpoState({
      terms: [{ snapshot: { price_band: { min: '₹95', max: 100, currency: 'INR' }, total_cr: '1,200', lot_size: 149.6 } }],
    });
    expect(state.terms).toMatchObject({ priceFloor: 95, priceCap: 100, issueAmount: 1200, sizeUnit: 'cr', lotSize: 150, currency: 'INR' });
    expect(sizeText(state.terms!.issueAmount, 'INR', state.terms!.sizeUnit)).toBe('₹1,200.00 cr');
    expect(priceBandText(state.terms!)).toBe('₹95.00–₹100.00');
    expect(normaliseIpoState({ terms: { issue_size: 10, total_cr: 5 } }).terms?.sizeUnit).toBeNull();
  });

  it('reads the loose lists and falls back on documented defaults', () => {
    const state = normaliseIpoState({
      ok: true,
      dossier: { status: 'open', stage_cursor: 'gmp' },
      stages: [{ key: 'identity' }, { stage_key: 'offer', status: 'complete' }],
      timeline: { type: 'rhp', date: '2026-02-01' },
      financial_summary: [{ raw_label: 'Revenue', value: '1,000', source_page: 12.4 }],
      earnings_flags: ['One-off gain', { category: 'fx_gain', persistence: 'cyclical' }, 3],
      valuation: { valuation: { eps: { normalized: 4.2 } }, gmp_excluded: 'yes' },
      grey_market: { gmp: '35' },
      evidence: [{ url: 'https://www.bseindia.com/x' }],
      disclaimers: ['Not advice'],
    });
    expect(state.dossier).toEqual({ status: 'open', stageCursor: 'gmp' });
    expect(state.stages).toEqual([
      { stageKey: 'identity', status: 'pending' },
      { stageKey: 'offer', status: 'complete' },
    ]);
    expect(state.timeline[0]).toMatchObject({ id: 'rhp|2026-02-01', eventType: 'rhp' });
    expect(state.financials[0]).toMatchObject({ metricKey: 'Revenue', value: 1000, sourcePage: 12 });
    expect(state.flags.map((f) => [f.title, f.temporary])).toEqual([
      ['One-off gain', false],
      ['Fx Gain', true],
    ]);
    expect(state.valuation).toMatchObject({ normalisedEps: 4.2, gmpExcluded: true });
    expect(state.gmp[0]).toMatchObject({ quoteType: 'gmp', value: 35 });
    expect(state.evidence[0]).toMatchObject({ claim: 'Source receipt', sourceUrl: 'https://www.bseindia.com/x' });
    expect(state.warnings).toEqual(['Not advice']);
    expect(normaliseIpoState('nonsense').dossier).toBeNull();
  });

  it('keeps the text of a bare quality flag after the answer is decoded', () => {
    const decoded = decodeAnswer('ipo.state', IpoDossier, {
      quality_flags: ['ofs_heavy', { id: 'related_party', severity: 'medium', detail: 'Sales to a promoter group company.' }],
    });
    expect(normaliseIpoState(decoded).flags.map((f) => [f.title, f.severity, f.detail])).toEqual([
      ['ofs_heavy', null, null],
      ['Quality flag', 'medium', 'Sales to a promoter group company.'],
    ]);
  });

  it('keeps subscription multiples that are numbers only', () => {
    const [sub] = normaliseIpoState({ subscription: { total_x: 3.5, qib: '12', nii: 'n/a', provisional: false } }).subscriptions;
    expect(sub?.multiples).toEqual([
      { label: 'total', value: 3.5 },
      { label: 'qib', value: 12 },
    ]);
  });
});

describe('progress and display', () => {
  it('counts an alias for its stage and describes the cursor', () => {
    const p = ipoProgress(
      [
        { stageKey: 'identity_timeline', status: 'complete' },
        { stageKey: 'business', status: 'partial' },
        { stageKey: 'gmp', status: 'abstained' },
        { stageKey: 'demand_gmp', status: 'pending' },
      ],
      'offer',
    );
    expect(p.filedCount).toBe(2);
    expect(p.rows.find((r) => r.key === 'demand_gmp')?.status).toBe('pending');
    expect(p.cursorDescription).toBe('3 of 9 — Offer & proceeds');
    expect(p.rows.filter((r) => r.current).map((r) => r.key)).toEqual(['offer_structure']);
    expect(ipoProgress([], null).cursorDescription).toBe('1 of 9 — Identity & timeline');
    expect(ipoProgress([{ stageKey: ' GMP ', status: 'complete' }], 'deal_terms')).toMatchObject({
      filedCount: 1,
      cursorDescription: 'Deal Terms',
    });
  });

  it.each([
    [{ openDate: '4 Mar', closeDate: '6 Mar', listingDate: '11 Mar' }, 'Issue 4 Mar → 6 Mar · Listing 11 Mar'],
    [{ openDate: '4 Mar', closeDate: null, listingDate: null }, 'Issue 4 Mar'],
    [{ openDate: null, closeDate: '6 Mar', listingDate: null }, 'Issue 6 Mar'],
    [{ openDate: null, closeDate: null, listingDate: '11 Mar' }, 'Listing 11 Mar'],
    [{ openDate: null, closeDate: null, listingDate: null }, 'Schedule not yet verified'],
  ])('schedule line of %j', (fields, line) => {
    expect(scheduleLine(fields)).toBe(line);
  });

  it.each([
    [12.345, '+12.35%', 'ok'],
    [12.355, '+12.36%', 'ok'],
    [-4.5, '\u22124.50%', 'bad'],
    [0, '+0.00%', 'ok'],
    [-0.004, '+0.00%', 'ok'],
    [-0.125, '\u22120.12%', 'bad'],
    [-0.006, '\u22120.01%', 'bad'],
    [1234.5, '+1234.50%', 'ok'],
    [null, 'not comparable', 'neutral'],
    [Number.NaN, 'not comparable', 'neutral'],
  ])('growth %s reads %s (%s)', (pct, text, tone) => {
    expect(growthText(pct)).toEqual({ text, tone });
  });

  it('spans the compared periods', () => {
    expect(periodSpan('FY24', 'FY25')).toBe('FY24 → FY25');
    expect(periodSpan(null, 'H1 FY26')).toBe('— → H1 FY26');
    expect(periodSpan('FY24', null)).toBe('FY24 → —');
  });

  it('writes the meta line, title case and the band fallbacks', () => {
    expect(metaLine({ board: 'sme', exchanges: ['NSE', 'BSE'], status: 'upcoming_open' })).toBe('SME · NSE/BSE · Upcoming Open');
    expect(metaLine({ board: null, exchanges: [], status: null })).toBe('');
    expect(titleCase('DEAL_terms')).toBe('Deal Terms');
    expect(priceBandText({ priceFloor: 95, priceCap: null, finalIssuePrice: 98, currency: null })).toBe('₹98.00');
    expect(priceBandText({ priceFloor: null, priceCap: null, finalIssuePrice: null, currency: null })).toBe('—');
  });
});

describe('the current issues subtitle', () => {
  // The tests run in Los Angeles: standard time until 8 March 2026, daylight time after.
  it.each([
    ['2026-03-02T09:15:00+05:30', 'NSE · 19:45'],
    ['2026-03-13', 'NSE · 17:00'],
    ['after the close', 'NSE · after the close'],
    [null, null],
    ['', null],
  ])('%j reads %j in the computer zone', (asOf, subtitle) => {
    expect(currentSubtitle(asOf)).toBe(subtitle);
  });
});

import { describe, expect, it } from 'vitest';
import { holdingKey, type Row } from '../../portfolio/model';
import { dossierExchange, matchHolding, openedHoldingText } from './holding-match';

const row = (symbol: string, exchange: string | undefined, name: string): Row => ({ id: `${symbol}-${exchange ?? ''}`, symbol, exchange, name }) as Row;
const INFY_NSE = row('INFY', 'NSE', 'Infosys Ltd');
const INFY_BSE = row('INFY', 'BSE', 'Infosys Ltd');
const TCS = row('TCS', 'NSE', 'Tata Consultancy Services');
const TATAMOTORS = row('TATAMOTORS', undefined, 'Tata Motors');
const BOOK = [INFY_NSE, INFY_BSE, TCS, TATAMOTORS];

describe('matching a spoken holding', () => {
  it.each<[string, string | null, Row | string]>([
    ['INF', null, 'Several holdings match. Select the listing in Portfolio first.'],
    ['INF', holdingKey(INFY_NSE), INFY_NSE],
    ['infy', holdingKey(INFY_BSE), INFY_BSE],
    ['INFY', null, 'Several holdings match. Select the listing in Portfolio first.'],
    [' tcs ', null, TCS],
    ['TC', null, 'That holding is not in the saved book.'],
    ['CONSULTANCY', null, TCS],
    ['TATA', null, 'Several holdings match. Select the listing in Portfolio first.'],
    ['TATA', holdingKey(TATAMOTORS), TATAMOTORS],
    ['WIPRO', holdingKey(TCS), 'That holding is not in the saved book.'],
    ['  ', null, 'Choose a holding first.'],
  ])('%j with %s open', (symbol, openKey, expected) => {
    const match = matchHolding(BOOK, symbol, openKey);
    expect(match).toEqual(typeof expected === 'string' ? { error: expected } : { row: expected });
  });

  it('says where the holding was opened', () => {
    expect(openedHoldingText(INFY_NSE)).toBe('Opened INFY on NSE.');
    expect(openedHoldingText(TATAMOTORS)).toBe('Opened TATAMOTORS.');
  });
});

describe('the exchange a dossier opens with', () => {
  it.each<[string, string | null, ReturnType<typeof dossierExchange>]>([
    ['INFY', null, { error: "Choose the holding's listing in Portfolio first." }],
    ['INFY', holdingKey(INFY_BSE), { exchange: 'BSE' }],
    ['tcs', null, { exchange: 'NSE' }],
    ['TATAMOTORS', null, { exchange: null }],
    ['RELIANCE', null, { exchange: null }],
  ])('%s with %s open', (subject, openKey, expected) => {
    expect(dossierExchange(BOOK, subject, openKey)).toEqual(expected);
  });
});

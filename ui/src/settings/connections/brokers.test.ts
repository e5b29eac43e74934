import { describe, expect, it } from 'vitest';
import { brokerAvailability, callbackAddress, capabilityText, connectionDetail, connectionHealthy, credentialTemplate, previousCursor, sourceHost } from './brokers';

describe('broker availability', () => {
  it.each([
    ['released', false, 'documented', 'Available'],
    ['preview', true, 'documented', 'Connector preview'],
    ['preview', false, 'documented', 'API verification pending · CSV available'],
    ['not_assessed', true, 'partner_gated', 'Registration · status not assessed'],
    ['planned', false, 'partner_gated', 'Partner access required'],
    ['supported', true, 'documented', 'CSV import available'],
  ])('%s, connect %s, evidence %s → %s', (state, connect, evidence, text) => {
    expect(brokerAvailability({ implementation_state: state, connect_enabled: connect, api_evidence: evidence })).toBe(text);
  });
});

describe('connection and capability texts', () => {
  it.each([
    [undefined, 'Not verified'],
    ['today_only', 'today only'],
    ['full', 'full'],
  ])('capability %s → %s', (value, text) => expect(capabilityText(value)).toBe(text));

  it.each([
    ['connected', undefined, true],
    ['ready', undefined, true],
    ['ready', 'token expired', false],
    ['needs_reauth', undefined, false],
  ])('status %s with error %s is healthy: %s', (status, error, healthy) => {
    expect(connectionHealthy({ status, last_error: error })).toBe(healthy);
  });

  it.each([
    ['zerodha', 'http://127.0.0.1:5310/kite'],
    ['upstox', 'http://127.0.0.1:5311/broker/upstox'],
    ['fyers', 'http://127.0.0.1:5312/broker/fyers'],
  ])('callback of %s is %s', (broker, address) => expect(callbackAddress(broker)).toBe(address));

  it('joins the non-empty account and status parts', () => {
    expect(connectionDetail({ account_display: 'ZX•••34', status: 'needs_reauth' })).toBe('ZX•••34 · needs reauth');
    expect(connectionDetail({ account_display: '', status: 'idle' })).toBe('idle');
  });

  it('templates only the required credential fields', () => {
    const fields = [
      { key: 'api_key', label: 'API key', required: true },
      { key: 'totp', label: 'TOTP', required: false },
    ];
    expect(credentialTemplate(fields)).toBe('{\n  "api_key": "<API key>"\n}');
  });

  it('labels https sources by host and skips everything else', () => {
    expect([sourceHost('https://kite.example.com/docs'), sourceHost('http://x.example'), sourceHost('javascript:alert(1)')]).toEqual(['kite.example.com', null, null]);
  });

  it.each([
    [0, 0],
    [10, 0],
    [40, 20],
  ])('previous page of cursor %i is %i', (cursor, previous) => expect(previousCursor(cursor)).toBe(previous));
});

import { describe, expect, it } from 'vitest';
import { PluginRecord } from '../../ops/schemas/engine';
import { approvedNow, listedPlugins, monogram, needsKey, pluginBadge, probeText, quotaText, toolName } from './plugins';

const plugin = (fields: Record<string, unknown>) => PluginRecord.parse({ id: 'p', ...fields });

describe('plugin texts', () => {
  it.each([
    ['official', 'commercial', 'official'],
    ['', 'public-domain', 'Public data'],
    ['', 'exchange-licensed', 'Licensed'],
    ['', 'commercial', 'Commercial'],
    ['', 'personal', 'Personal use'],
  ])('badge %j with licence %s → %s', (badge, license_class, text) => expect(pluginBadge({ badge, license_class })).toBe(text));

  it.each([
    ['indianapi', 'Indian API', 'IA'],
    ['alphavantage', 'Alpha Vantage', 'AV'],
    ['genka', 'Genka', 'Gk'],
    ['rss', 'News feeds', 'RSS'],
    ['x1', 'open fiscal data', 'OF'],
    ['x2', 'Macro', 'M'],
  ])('monogram of %s → %s', (id, name, text) => expect(monogram({ id, name })).toBe(text));

  it.each([
    ['entitled', 'INFY', 'NSE', 250, 'INFY · NSE: 250 rows returned'],
    ['no_coverage', 'INFY', '', 0, 'No data returned for INFY'],
    ['key_rejected', '', '', 0, 'Key rejected — replace it and recheck'],
    ['quota', '', '', 0, 'Account quota reached — recheck after reset'],
    ['not_entitled', '', '', 0, 'Your account does not include this data'],
    ['poll_floor', '', '', 0, 'Recently checked — try again in a few minutes'],
    ['error', '', '', 0, 'Could not verify this data — recheck the connection'],
  ])('probe %s → %s', (status, symbol, exchange, rows, text) => expect(probeText({ status, symbol, exchange, rows })).toBe(text));

  it('words quota, tools and key needs', () => {
    expect(quotaText({ quota: { daily: 500, unit: 'requests' }, quota_remaining: 480 })).toBe('480 of 500 requests left today');
    expect(toolName('company_fundamentals')).toBe('Company fundamentals');
    expect([needsKey(plugin({ auth: { type: 'broker' } })), needsKey(plugin({ auth: { type: 'none' } })), needsKey(plugin({ auth: { type: 'header' } }))]).toEqual([false, false, true]);
  });

  it('approves a tool until its time passes', () => {
    const approved = plugin({ approved_until: { screen: 1_000 } });
    expect([approvedNow(approved, 'screen', 999_000), approvedNow(approved, 'screen', 1_000_000), approvedNow(approved, 'other', 0)]).toEqual([true, false, false]);
  });

  it('filters by collection, kind and words', () => {
    const plugins = [
      plugin({ id: 'a', name: 'Alpha', kinds: ['prices'], installed: true, universe: 'NSE' }),
      plugin({ id: 'b', name: 'Beta', kinds: ['news'], summary: 'Wire stories' }),
    ];
    const ids = (filter: Parameters<typeof listedPlugins>[1]) => listedPlugins(plugins, filter).map((found) => found.id);
    expect(ids({ installedOnly: true, kind: null, search: '' })).toEqual(['a']);
    expect(ids({ installedOnly: false, kind: 'news', search: '' })).toEqual(['b']);
    expect(ids({ installedOnly: false, kind: null, search: '  nse ' })).toEqual(['a']);
    expect(ids({ installedOnly: false, kind: null, search: 'WIRE' })).toEqual(['b']);
  });
});

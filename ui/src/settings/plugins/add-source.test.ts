import { describe, expect, it } from 'vitest';
import { canPreview, clampBudget, defaultMapping, initialForm, MappingError, previewBody } from './add-source';

describe('the add-source form', () => {
  it.each([
    ['fundamentals', ['period', 'statement', 'metric', 'value', 'unit', 'currency']],
    ['prices', ['date', 'open', 'high', 'low', 'close', 'volume', 'currency']],
    ['news', ['title', 'url', 'published_at', 'summary', 'source']],
    ['filings', ['text', 'title', 'as_of']],
    ['transcripts', ['text', 'title', 'as_of']],
    ['macro', ['series', 'value', 'unit', 'as_of']],
  ] as const)('maps %s by default', (kind, fields) => {
    const text = defaultMapping(kind);
    expect(JSON.parse(text)).toEqual({ constants: {}, fields: Object.fromEntries(fields.map((f) => [f, f])), items_path: '' });
    expect(text.startsWith('{\n  "constants": {},\n  "fields": {\n    "')).toBe(true);
  });

  it.each([
    ['5000', 1000],
    ['', 1],
    ['abc', 1],
    ['0', 1],
    ['-3', 1],
    ['250', 250],
  ])('budget %j keeps %i', (typed, budget) => expect(clampBudget(typed)).toBe(budget));

  it('builds the OpenAPI and MCP bodies', () => {
    const openapi = { ...initialForm(), name: 'Mine', spec: '{"openapi":"3.0.0"}', address: ' https://api.example.com ', auth: 'query' as const, key: 'k1', operations: ' quote, ,fundamentals ' };
    expect(previewBody(openapi)).toEqual({
      transport: 'openapi',
      name: 'Mine',
      kind: 'fundamentals',
      auth: { type: 'query', name: 'X-API-Key' },
      license_class: 'personal',
      probe_symbol: 'RELIANCE',
      daily_cap: 20,
      mapping: JSON.parse(defaultMapping('fundamentals')),
      bindings: {},
      spec: '{"openapi":"3.0.0"}',
      base_url: 'https://api.example.com',
      operations: ['quote', 'fundamentals'],
    });
    const mcp = previewBody({ ...initialForm(), transport: 'mcp', address: ' https://mcp.example.com/sse ', auth: 'bearer', key: ' t ' });
    expect([mcp['url'], mcp['credential'], mcp['auth'], 'spec' in mcp, 'operations' in mcp]).toEqual(['https://mcp.example.com/sse', ' t ', { type: 'bearer' }, false, false]);
  });

  it('refuses a mapping that is not JSON before anything is sent', () => {
    expect(() => previewBody({ ...initialForm(), mapping: '{' })).toThrow(MappingError);
    expect(() => previewBody({ ...initialForm(), mapping: '{' })).toThrow(/^The mapping or bindings are not valid JSON: /);
  });

  it.each([
    ['no spec', {}, false, false],
    ['a spec', { spec: 'openapi: 3.0.0' }, false, true],
    ['MCP endpoint', { transport: 'mcp', address: 'https://m' }, false, true],
    ['key missing', { spec: 'x', auth: 'bearer' }, false, false],
    ['review', {}, true, true],
  ] as const)('preview allowed with %s', (_, change, previewed, allowed) => {
    expect(canPreview({ ...initialForm(), ...change }, false, previewed)).toBe(allowed);
  });
});

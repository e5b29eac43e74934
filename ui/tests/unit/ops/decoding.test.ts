import { describe, expect, it } from 'vitest';
import type { z } from 'zod';
import { decodeAnswer } from '../../../src/core/decode';
import { ANSWER_SCHEMAS } from '../../../src/ops/answer-schemas';
import { readBrokerAnswer } from '../../../src/ops/broker-wrapper';
import { PluginPreview, ProviderFailure } from '../../../src/ops/schemas/engine';
import { QualityFlag } from '../../../src/ops/schemas/ipo';
import { ValueChange } from '../../../src/ops/schemas/research';
import { defaultAnswer } from '../../support/canned-answers';
import { BROKEN_ANSWERS } from './broken-answers';

type Json = Record<string, unknown>;
const schemaOf = (op: string, index = 0): z.ZodType => {
  const schema = ANSWER_SCHEMAS[op]?.[index];
  if (!schema) throw new Error(`no schema ${index} for ${op}`);
  return schema;
};
const decode = (op: string, answer: unknown, index = 0) => decodeAnswer(op, schemaOf(op, index), answer) as Json;
const body = (op: string) => structuredClone(defaultAnswer(op).body as Json);

describe('answers that decode, and what decoding makes of them', () => {
  it.each([
    {
      name: 'an engine state without context, or with a null one',
      check: () => {
        const bare = body('state.get');
        delete bare['context'];
        expect(decode('state.get', bare)['context']).toBeUndefined();
        expect(decode('state.get', { ...bare, context: null })['context']).toBeUndefined();
      },
    },
    {
      name: 'a chat message without role or content reads them as empty text; raw_count 0 passes',
      check: () => {
        const decoded = decode('chat.history', { ok: true, messages: [{ id: 5 }], raw_count: 0 });
        expect(decoded['messages']).toEqual([{ id: 5, role: '', content: '' }]);
        expect(decoded['raw_count']).toBe(0);
      },
    },
    {
      name: 'a chat history answer drops members it does not list (closed record)',
      check: () => expect(decode('chat.history', { ok: true, extra: 1 })).toEqual({ ok: true, messages: [] }),
    },
    {
      name: 'gateway channels keyed b, a come back in the list as a, b with their keys',
      check: () => {
        const decoded = decode('gateway.state', { channels: { b: { enabled: true }, a: { enabled: false } } });
        expect(decoded['channelList']).toEqual([{ enabled: false, channel: 'a' }, { enabled: true, channel: 'b' }]);
        expect(decoded['ok']).toBe(true);
      },
    },
    {
      name: 'Telegram gaps keep only non-empty texts; window_hours defaults to 72; an unknown ocr reads as none',
      check: () => {
        const decoded = decode('news.telegramState', { ok: true, gaps: ['', 3, 'x'], ocr: 'paddle' });
        expect([decoded['gaps'], decoded['window_hours'], decoded['ocr']]).toEqual([['x'], 72, 'none']);
        expect(decode('news.telegramState', { ok: true, ocr: 'windows' })['ocr']).toBe('windows');
      },
    },
    {
      name: 'capability warnings flatten to texts, and a missing list reads as empty',
      check: () => {
        expect(decode('providers.capability', { ok: true })['warnings']).toEqual([]);
        const warnings = ['a', { provider: 'p' }, { provider: 'p', warning: 'w' }];
        expect(decode('providers.capability', { ok: true, warnings })['warnings']).toEqual(['a', 'p', 'w']);
      },
    },
    {
      name: 'a bare-text provider failure reads as a record',
      check: () => {
        expect(ProviderFailure.parse('ET')).toEqual({ provider: 'ET', error: null });
        expect(decode('news.gather', { ok: true, providers_failed: ['ET'] })['providers_failed']).toEqual([{ provider: 'ET', error: null }]);
      },
    },
    {
      name: 'a plugin record missing its defaults gets every one, nested records included',
      check: () => {
        const [plugin] = decode('plugins.list', { ok: true, plugins: [{ id: 'x', auth: 'key', quota: { daily: 5 } }] })['plugins'] as Json[];
        expect(plugin).toMatchObject({ name: '', auth: { type: 'none' }, quota: { daily: 5, unit: 'requests' }, tools: [] });
        expect(plugin).not.toHaveProperty('removed');
      },
    },
    {
      name: 'a holding sparkline that is not a list reads as null; a holdings member that is not a list reads as empty',
      check: () => {
        const decoded = decode('portfolio.overview', { ok: true, holdings: [{ symbol: 'INFY', sparkline: 'x' }] });
        expect((decoded['holdings'] as Json[])[0]?.['sparkline']).toBeNull();
        expect(decode('portfolio.overview', { ok: true, holdings: 'x' })['holdings']).toEqual([]);
      },
    },
    {
      name: 'a bare market-move report reads as {ok: true, report}',
      check: () => {
        const report = (body('marketMove.report')['report'] as Json);
        const decoded = decode('marketMove.report', report);
        expect(decoded['ok']).toBe(true);
        expect((decoded['report'] as Json)['schema']).toBe(report['schema']);
      },
    },
    {
      name: 'reasons come back by rank; a malformed reason, narrative line or gap is dropped alone; a number receipt is dropped',
      check: () => {
        const report = decode('marketMove.report', defaultAnswer('marketMove.report').body)['report'] as Json;
        const messy = structuredClone(report) as Json;
        const reasons = messy['reasons'] as Json[];
        messy['reasons'] = [{ ...reasons[0], rank: 3 }, { ...reasons[1], rank: 1 }, { rank: 0, title: 'no id' }, { ...reasons[2], rank: 2 }];
        messy['receipts'] = { ...(messy['receipts'] as Json), bad: 42 };
        (messy['narrative'] as Json)['why'] = ['not a line', { text: 'kept', receipts: ['r1', '', 3] }];
        (messy['coverage'] as Json)['gaps'] = [7, { family: 'flows' }];
        const decoded = decode('marketMove.report', { ok: true, report: messy })['report'] as Json;
        expect((decoded['reasons'] as Json[]).map((reason) => reason['rank'])).toEqual([1, 2, 3]);
        expect(Object.keys(decoded['receipts'] as Json).sort()).toEqual(['r1', 'r2', 'r3', 'r4']);
        expect((decoded['narrative'] as Json)['why']).toEqual([{ text: 'kept', receipts: ['r1'], data: [] }]);
        expect((decoded['coverage'] as Json)['gaps']).toEqual([{ family: 'flows', line: '' }]);
      },
    },
    {
      name: 'report data keeps only records, each reduced to value, display, source and as_of (null when missing)',
      check: () => {
        const data = { a: { value: 1, display: '1', source: 'NSE', extra: true }, b: 'text', c: { value: 'x', as_of: 5 } };
        const decoded = decode('marketMove.report', { ok: true, report: { schema: 's', data } })['report'] as Json;
        expect(decoded['data']).toEqual({
          a: { value: 1, display: '1', source: 'NSE', as_of: null },
          c: { value: 'x', display: '', source: '', as_of: 5 },
        });
      },
    },
    {
      name: 'a report missing every lenient list reads them as empty',
      check: () => {
        const decoded = decode('marketMove.report', { schema: 's' })['report'] as Json;
        expect([decoded['reasons'], decoded['ledger'], (decoded['narrative'] as Json)['fears']]).toEqual([[], [], []]);
        expect(decoded['research_only']).toBe(true);
      },
    },
    {
      name: 'a market-move state without limits or requirements reads their defaults',
      check: () => {
        const decoded = decode('marketMove.state', { clock: {} });
        expect(decoded['limits']).toEqual({ runs_used: 0, runs_cap: 8, cooldown_until: undefined });
        expect(decoded['requirements']).toEqual({ llm: 'ok', kite: 'ok', news: 'ok' });
        expect((decoded['clock'] as Json)['phase']).toBe('open');
      },
    },
    {
      name: 'a stage takes its stage_key as key, or the empty text when it has neither',
      check: () => {
        const decoded = decode('research.state', { ok: true, stages: [{ stage_key: 'moat' }, { title: 'x' }, { key: 'a', stage_key: 'b' }] }, 1);
        expect((decoded['stages'] as Json[]).map((stage) => stage['key'])).toEqual(['moat', '', 'a']);
      },
    },
    {
      name: 'a dossier id may be 7 or "7"',
      check: () => {
        const decoded = decode('research.state', { ok: true, dossiers: [{ id: 7 }, { id: '7' }] });
        expect((decoded['dossiers'] as Json[]).map((dossier) => dossier['id'])).toEqual([7, '7']);
      },
    },
    {
      name: 'a subject answer without verdict or prescreen is accepted',
      check: () => expect(decode('research.state', { ok: true, dossier: { id: 1 } }, 1)['verdict']).toBeUndefined(),
    },
    {
      name: 'IPO terms as one record and as a list both decode; a bare quality flag becomes a record',
      check: () => {
        expect(decode('ipo.open', { ok: true, terms: { lot_size: 67 } })['terms']).toEqual({ lot_size: 67 });
        expect(decode('ipo.state', { ok: true, terms: [{ lot_size: '67' }, null] })['terms']).toEqual([{ lot_size: '67' }, null]);
        expect(QualityFlag.parse('ofs_heavy')).toEqual({ id: 'ofs_heavy', severity: null, detail: null, temporary: null });
      },
    },
    {
      name: 'an unreadable compared value reads as null',
      check: () => expect(ValueChange.parse({ field: 'x', previous: { a: 1 }, current: 3 })).toMatchObject({ previous: null, current: 3 }),
    },
    {
      name: 'the plugin preview keeps members it does not list and fills its defaults',
      check: () =>
        expect(PluginPreview.parse({ manifest: {}, confirmation: 'Install?', extra: 1 })).toEqual({
          ok: false, manifest: {}, confirmation: 'Install?', hosts: [], routes: [], tools: [], extra: 1,
        }),
    },
  ])('$name', ({ check }) => check());
});

describe('answers that fail to decode', () => {
  const coreCases = BROKEN_ANSWERS.filter((broken) => !broken.op.startsWith('brokers.'));
  it.each(coreCases.map((broken) => [broken.name, broken] as const))('%s', (_name, broken) => {
    let message = '';
    try {
      decodeAnswer(broken.op, schemaOf(broken.op, broken.schema), broken.answer);
    } catch (error) {
      message = (error as Error).message;
    }
    const path = broken.at ? ` at ${broken.at}: ` : ': ';
    expect(message.startsWith(`Core sent unreadable ${broken.op}${path}`), message).toBe(true);
  });

  const brokerCases = BROKEN_ANSWERS.filter((broken) => broken.op.startsWith('brokers.'));
  it.each(brokerCases.map((broken) => [broken.name, broken] as const))('%s (the validator’s own message)', (_name, broken) => {
    expect(() => readBrokerAnswer(broken.answer)).toThrow(new RegExp(`^${broken.at.replaceAll('.', '\\.')}: `));
    expect(() => readBrokerAnswer(broken.answer)).not.toThrow(/Core sent unreadable/);
  });
});

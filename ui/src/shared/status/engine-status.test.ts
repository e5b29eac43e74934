import { describe, expect, it } from 'vitest';
import { engineStatus, type EngineInputs } from './engine-status';

const base: EngineInputs = {
  conn: 'connected',
  coreState: 'ready',
  researchSubject: null,
  runWaiting: false,
  chatThinking: false,
  newsFetching: false,
  portfolioFetching: false,
  marketRun: null,
};

describe('engine status', () => {
  it.each<[string, Partial<EngineInputs>, Partial<ReturnType<typeof engineStatus>>]>([
    [
      'after restart-exhausted',
      { conn: 'disconnected', coreState: 'restart-exhausted' },
      {
        kind: 'attention',
        headline: 'Engine stopped',
        engine: 'Stopped — restart needed',
        help: 'Engine stopped — restart needed. Research, chat and prices need it running.',
        spins: false,
      },
    ],
    [
      'offline after a crash',
      { conn: 'disconnected', coreState: 'crashed' },
      { kind: 'attention', headline: 'Engine offline', engine: 'Offline', help: 'Engine offline. Research, chat and prices need it running.' },
    ],
    [
      'connecting',
      { conn: 'connecting', coreState: 'starting', chatThinking: true },
      { kind: 'starting', headline: 'Starting the engine…', engine: 'Starting…', spins: true, help: 'The local engine is starting. Nothing has been lost.' },
    ],
    [
      'a waiting run',
      { researchSubject: 'TCS', runWaiting: true },
      { kind: 'working', headline: 'TCS queued behind the running turn', help: 'TCS queued behind the running turn. Started here, in this window.', spins: true },
    ],
    ['a running research turn', { researchSubject: 'INFY', marketRun: { trigger: 'auto_close' } }, { headline: 'Researching INFY' }],
    [
      'an automatic market-only run',
      { marketRun: { trigger: 'auto_close' } },
      {
        kind: 'working',
        headline: "Reading today's market",
        activity: "Reading today's market (started automatically after the close)",
        help: "Reading today's market. Started automatically: the core said the close report was due.",
      },
    ],
    [
      'a market run started here',
      { marketRun: { trigger: 'manual' } },
      { headline: "Reading today's market", help: "Reading today's market. Started here, in this window." },
    ],
    ['a chat turn', { chatThinking: true, newsFetching: true }, { headline: 'Thinking' }],
    ['news fetching', { newsFetching: true, portfolioFetching: true }, { headline: 'Reading the wire' }],
    ['portfolio fetching', { portfolioFetching: true }, { headline: 'Syncing holdings' }],
    ['nothing in flight', {}, { kind: 'ready', headline: 'Ready', engine: 'Running', activity: null, spins: false, help: 'Engine running. Nothing in flight.' }],
  ])('%s', (_name, inputs, expected) => {
    expect(engineStatus({ ...base, ...inputs })).toMatchObject(expected);
  });
});

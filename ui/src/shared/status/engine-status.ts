// The engine status the chip and its popover show, derived from the store
// and from what the query cache is fetching.
import type { Conn, CoreState } from '../../store/app-store';

export type EngineKind = 'ready' | 'working' | 'starting' | 'attention';

export interface EngineInputs {
  conn: Conn;
  coreState: CoreState | undefined;
  researchSubject: string | null;
  runWaiting: boolean;
  chatThinking: boolean;
  newsFetching: boolean;
  portfolioFetching: boolean;
  /** The market-move run in progress, with what started it. */
  marketRun: { trigger: string } | null;
}

export interface EngineStatus {
  kind: EngineKind;
  headline: string;
  engine: string;
  activity: string | null;
  spins: boolean;
  help: string;
}

const MARKET_HEADLINE = "Reading today's market";

function activityOf(inputs: EngineInputs, marketOnly: boolean, automatic: boolean): string | null {
  const subject = inputs.researchSubject;
  if (subject !== null) return inputs.runWaiting ? `${subject} queued behind the running turn` : `Researching ${subject}`;
  if (marketOnly) return automatic ? `${MARKET_HEADLINE} (started automatically after the close)` : MARKET_HEADLINE;
  if (inputs.chatThinking) return 'Thinking';
  if (inputs.newsFetching) return 'Reading the wire';
  if (inputs.portfolioFetching) return 'Syncing holdings';
  return null;
}

export function engineStatus(inputs: EngineInputs): EngineStatus {
  const connected = inputs.conn === 'connected';
  const exhausted = !connected && inputs.coreState === 'restart-exhausted';
  const base: EngineKind = connected ? 'ready' : inputs.conn === 'connecting' ? 'starting' : 'attention';
  const engine = connected
    ? 'Running'
    : inputs.conn === 'connecting'
      ? 'Starting…'
      : exhausted
        ? 'Stopped — restart needed'
        : 'Offline';
  const marketOnly = inputs.marketRun !== null && inputs.researchSubject === null;
  const automatic = marketOnly && (inputs.marketRun?.trigger.startsWith('auto_') ?? false);
  const activity = activityOf(inputs, marketOnly, automatic);

  if (base === 'attention') {
    return {
      kind: base,
      headline: exhausted ? 'Engine stopped' : 'Engine offline',
      engine,
      activity,
      spins: false,
      help: `Engine ${engine.toLowerCase()}. Research, chat and prices need it running.`,
    };
  }
  if (base === 'starting') {
    return {
      kind: base,
      headline: 'Starting the engine…',
      engine,
      activity,
      spins: true,
      help: 'The local engine is starting. Nothing has been lost.',
    };
  }
  if (activity !== null) {
    const headline = marketOnly ? MARKET_HEADLINE : activity;
    const help = automatic
      ? `${headline}. Started automatically: the core said the close report was due.`
      : `${headline}. Started here, in this window.`;
    return { kind: 'working', headline, engine, activity, spins: true, help };
  }
  return { kind: 'ready', headline: 'Ready', engine, activity, spins: false, help: 'Engine running. Nothing in flight.' };
}

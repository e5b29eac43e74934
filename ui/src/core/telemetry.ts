import diagnosticEventNames from '../../../contracts/diagnostic-events.json';
import { diagnosticsEvent } from '../bridge/commands';

/**
 * The usage events the host accepts into its diagnostic log: the shared contract
 * the host compiles in, so the two lists cannot drift.
 */
export const TELEMETRY_EVENTS: readonly string[] = diagnosticEventNames;

/** A name of TELEMETRY_EVENTS (checked against the contract by the unit tests). */
export type TelemetryEvent = string;

const known = new Set<string>(TELEMETRY_EVENTS);

/** The event a core operation reports before it is sent. */
export const OP_TELEMETRY: Readonly<Record<string, TelemetryEvent>> = {
  'chat.send': 'chat.send',
  'chat.historyClear': 'chat.clear',
  'chat.sessionDelete': 'chat.clear',
  'profile.save': 'profile.save',
  'profile.delete': 'profile.delete',
  'research.advance': 'research.advance',
  'research.audit': 'research.audit',
  'research.restart': 'research.restart',
  'research.redoStage': 'research.redo',
  'research.inputSubmit': 'research.inputs',
  'research.report': 'research.export',
  'portfolio.syncCsv': 'portfolio.import',
  'portfolio.syncBroker': 'portfolio.sync',
  'portfolio.syncActivity': 'portfolio.sync',
  'brokers.sync': 'broker.sync',
  'marketMove.run': 'market.run',
};

/** Sends a usage event when the name is one the host accepts; never fails. */
export function sendTelemetry(name: string): void {
  if (!known.has(name)) return;
  diagnosticsEvent(name).catch(() => undefined);
}

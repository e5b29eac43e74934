import { diagnosticsEvent } from '../bridge/commands';

/** The usage events the host accepts into its diagnostic log. */
export const TELEMETRY_EVENTS = [
  'nav.research', 'nav.chat', 'nav.portfolio', 'nav.market', 'nav.news', 'nav.settings',
  'settings.account', 'settings.models', 'settings.connections', 'settings.plugins', 'settings.preferences',
  'settings.support',
  'phase.launching', 'phase.sign-in', 'phase.setup', 'phase.onboarding', 'phase.shell',
  'voice.open', 'voice.close', 'news.refresh', 'ui.error',
  'chat.send', 'chat.clear', 'profile.save', 'profile.delete',
  'research.advance', 'research.audit', 'research.restart', 'research.redo', 'research.inputs', 'research.export',
  'portfolio.import', 'portfolio.sync', 'broker.sync', 'market.run',
] as const;

export type TelemetryEvent = (typeof TELEMETRY_EVENTS)[number];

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

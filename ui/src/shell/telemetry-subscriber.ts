// Sends the interface's usage events to the host's diagnostic log after
// every store change. Only names the host accepts are ever sent.
import { sendTelemetry } from '../core/telemetry';
import type { AppFields, AppStore } from '../store/app-store';

type Fields = Pick<
  AppFields,
  'selection' | 'settingsPane' | 'phase' | 'voiceOpen' | 'newsUpdateTick' | 'lastError'
>;

/** The events one change stands for, in the order they are sent. */
export function telemetryFor(next: Fields, previous: Fields): string[] {
  const events: string[] = [];
  if (next.selection !== previous.selection) events.push(`nav.${next.selection}`);
  if (next.settingsPane !== previous.settingsPane && next.settingsPane !== null) events.push(`settings.${next.settingsPane}`);
  if (next.phase !== previous.phase) events.push(`phase.${next.phase}`);
  if (next.voiceOpen !== previous.voiceOpen) events.push(next.voiceOpen ? 'voice.open' : 'voice.close');
  if (next.newsUpdateTick !== previous.newsUpdateTick) events.push('news.refresh');
  if (next.lastError !== previous.lastError && next.lastError) events.push('ui.error');
  return events;
}

export function installTelemetry(store: AppStore, send: (name: string) => void = sendTelemetry): () => void {
  return store.subscribe((next, previous) => {
    for (const event of telemetryFor(next, previous)) send(event);
  });
}

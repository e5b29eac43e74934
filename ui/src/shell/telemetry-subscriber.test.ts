import { describe, expect, it } from 'vitest';
import { createAppStore } from '../store/app-store';
import { installTelemetry } from './telemetry-subscriber';

describe('telemetry subscriber', () => {
  type Actions = ReturnType<ReturnType<typeof createAppStore>['getState']>;
  const none = () => undefined;
  it.each<[string, (s: Actions) => void, (s: Actions) => void, string[]]>([
    ['a new surface', none, (s) => s.select('portfolio'), ['nav.portfolio']],
    ['the same surface again', none, (s) => s.select('chat'), []],
    ['a settings pane', none, (s) => s.setSettingsPane('models'), ['settings.models']],
    ['clearing the pane', (s) => s.setSettingsPane('models'), (s) => s.setSettingsPane(null), []],
    ['a phase change', none, (s) => s.setPhase('shell'), ['phase.shell']],
    ['the unpacked phase, which the host does not accept', none, (s) => s.setPhase('unpacked'), ['phase.unpacked']],
    ['voice opening', none, (s) => s.setVoiceOpen(true), ['voice.open']],
    ['a news refresh', none, (s) => s.requestNewsUpdate(), ['news.refresh']],
    ['a new error', none, (s) => s.setError('Boom.'), ['ui.error']],
    ['clearing the error', (s) => s.setError('x'), (s) => s.setError(null), []],
  ])('%s', (_name, prepare, change, expected) => {
    const store = createAppStore({ storage: null });
    prepare(store.getState());
    const sent: string[] = [];
    installTelemetry(store, (name) => sent.push(name));
    change(store.getState());
    expect(sent).toEqual(expected);
  });

  it('sends nothing outside the host list through the real sender', async () => {
    const { FakeHostBridge } = await import('../../tests/support/fake-host');
    const host = new FakeHostBridge().install();
    const store = createAppStore({ storage: null });
    installTelemetry(store);
    store.getState().setPhase('unpacked');
    store.getState().setPhase('shell');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(host.callsOf('diagnostics_event').map((c) => c.args['event'])).toEqual(['phase.shell']);
  });
});

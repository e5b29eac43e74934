// What the status chip's popover shows: the engine, what it works on, voice,
// the core's version, the last research run's failure, and the restart,
// voice and support actions.
import { useQuery } from '@tanstack/react-query';
import { formatRelativeAge } from '../../format/time';
import { operations } from '../../ops/operations';
import { shortcutLabel } from '../../platform';
import { ENGINE_STATE_KEY } from '../../queries/keys';
import { appStore, useAppStore } from '../../store/app-store';
import { Button } from '../../ui/Button';
import { MetricRow, Tag, type Tone } from '../../ui/surfaces';
import type { EngineKind, EngineStatus } from '../../shared/status/engine-status';
import { restartEngine } from '../../shared/restart';
import { useFailureNote } from '../../shared/status/failure-note';

const TAGS: Readonly<Record<EngineKind, [string, Tone, boolean]>> = {
  ready: ['READY', 'ok', true],
  working: ['WORKING', 'accent', true],
  starting: ['STARTING', 'warn', true],
  attention: ['OFFLINE', 'bad', false],
};

const STATE_FRESH_MS = 10_000;

/** "Running · up 2m" once the core has run a minute. */
export function engineFact(engine: string, connected: boolean, uptimeSeconds: number | undefined, nowMs: number): string {
  if (!connected || uptimeSeconds === undefined || uptimeSeconds < 60) return engine;
  return `${engine} · up ${formatRelativeAge(nowMs - uptimeSeconds * 1000, nowMs)}`;
}

export function StatusPopover({ status, onClose }: { status: EngineStatus; onClose: () => void }) {
  const conn = useAppStore((state) => state.conn);
  const voiceOpen = useAppStore((state) => state.voiceOpen);
  const connected = conn === 'connected';
  const engineState = useQuery({
    queryKey: ENGINE_STATE_KEY,
    queryFn: ({ signal }) => operations.state(signal),
    enabled: connected,
    staleTime: STATE_FRESH_MS,
  });
  const [tag, tone, dot] = TAGS[status.kind];
  const voice = voiceOpen ? 'Awake' : connected ? `Asleep · ${shortcutLabel('⌘⇧V')}` : 'Needs the engine';
  const voiceTitle = !connected ? 'Voice mode needs a connected core' : voiceOpen ? 'Put Corva to sleep' : 'Wake Corva and start listening';
  const version = connected ? engineState.data?.version : undefined;
  const failure = useFailureNote();

  return (
    <div className="status-popover">
      <div className="status-popover-head">
        <span className="status-popover-headline">{status.headline}</span>
        <Tag tone={tone} dot={dot}>
          {tag}
        </Tag>
      </div>
      <MetricRow label="Engine" value={engineFact(status.engine, connected, engineState.data?.uptime_s, Date.now())} />
      <MetricRow label="Working on" value={status.activity ?? 'Nothing right now'} />
      <MetricRow label="Voice" value={voice} />
      {version ? <MetricRow label="Core version" value={version} /> : null}
      {failure ? <p className="status-popover-failure selectable">{failure}</p> : null}
      <div className="status-popover-actions">
        {!connected ? (
          <Button size="small" icon="rotate-cw" disabled={conn === 'connecting'} onClick={() => void restartEngine(appStore, { cancelInFlight: true })}>
            Restart engine
          </Button>
        ) : null}
        <Button
          size="small"
          icon="audio-lines"
          disabled={!connected}
          title={voiceTitle}
          onClick={() => appStore.getState().setVoiceOpen(!voiceOpen)}
        >
          {voiceOpen ? 'Sleep' : 'Wake Corva'}
        </Button>
        <Button
          size="small"
          icon="life-buoy"
          onClick={() => {
            appStore.getState().setSettingsPane('support');
            appStore.getState().show('settings');
            onClose();
          }}
        >
          Support
        </Button>
      </div>
    </div>
  );
}

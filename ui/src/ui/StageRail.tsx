import { Icon } from './Icon';

export interface RailStage {
  stage_key: string;
  name?: string | null;
  status: string;
}

const FILED = new Set(['complete']);
const GAPPED = new Set(['partial', 'abstained', 'insufficient_data']);

export type StationKind = 'filed' | 'gapped' | 'pending';

export function stationKind(status: string): StationKind {
  if (FILED.has(status)) return 'filed';
  if (GAPPED.has(status)) return 'gapped';
  return 'pending';
}

/** The part after the last "·", trimmed, up to the first " & ". */
export function shortStageName(name: string): string {
  const tail = name.slice(name.lastIndexOf('·') + 1).trim();
  const amp = tail.indexOf(' & ');
  return amp === -1 ? tail : tail.slice(0, amp);
}

export function railAnnouncement(stages: readonly RailStage[], label: string, running: boolean, cursor?: string): string {
  const filed = stages.filter((s) => stationKind(s.status) === 'filed').length;
  const gapped = stages.filter((s) => stationKind(s.status) === 'gapped').length;
  let text = `${filed} of ${stages.length} ${label} complete, ${gapped} filed with gaps`;
  if (running) {
    const current = stages.find((s) => s.stage_key === cursor);
    if (current) text += `, running at ${shortStageName(current.name ?? current.stage_key)}`;
  }
  return text;
}

export interface StageRailProps {
  stages: readonly RailStage[];
  cursor?: string;
  running?: boolean;
  compact?: boolean;
  label?: string;
}

export function StageRail({ stages, cursor, running = false, compact = false, label = 'stages' }: StageRailProps) {
  const size = compact ? 12 : 21;
  return (
    <ol className={compact ? 'stage-rail stage-rail-compact' : 'stage-rail'} aria-label={railAnnouncement(stages, label, running, cursor)}>
      {stages.map((stage, index) => {
        const kind = stationKind(stage.status);
        const name = stage.name ?? stage.stage_key;
        const isRunning = running && stage.stage_key === cursor;
        return (
          <li
            key={stage.stage_key}
            className={`station station-${kind}${isRunning ? ' station-running' : ''}`}
            title={`${name}: ${stage.status.replace(/_/g, ' ')}`}
            aria-hidden="true"
          >
            <Icon name={kind === 'filed' ? 'square-check' : kind === 'gapped' ? 'square-lefthalf-filled' : 'square'} size={size} filled={kind === 'filed'} />
            {kind === 'pending' && !compact ? <span className="station-number">{index + 1}</span> : null}
            {!compact ? <span className="station-name">{shortStageName(name)}</span> : null}
          </li>
        );
      })}
    </ol>
  );
}

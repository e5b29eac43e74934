// "Since this research was filed": freshness, the events found by the news
// check, the stages they age and the stage refresh. Headlines and sources come
// from the wire, so they are text only and their addresses are not linked.
import { useId } from 'react';
import { istStampLabel } from '../../format/time';
import type { Freshness, SinceFiled } from '../../ops/schemas/research';
import { Button } from '../../ui/Button';
import { freshnessTone } from '../list/dossier-rows';
import { agedStagesLine, CHECK_TOOLTIP, eventView, FULL_REVISION_NOTE, lastCheckedTs, priceMoveLine, rereadTooltip } from './since-filed-view';

export interface SinceFiledCardProps {
  sinceFiled: SinceFiled | null | undefined;
  freshness: Freshness | null | undefined;
  /** The workspace's note about the last check or refresh. */
  note: string | null;
  canCheck: boolean;
  checking: boolean;
  refreshing: boolean;
  onCheck: () => void;
  onReread: () => void;
  /** The clock the "ago" of the stamp is measured against. */
  nowMs?: number;
}

export function SinceFiledCard({ sinceFiled, freshness, note, canCheck, checking, refreshing, onCheck, onReread, nowMs }: SinceFiledCardProps) {
  const checked = lastCheckedTs(sinceFiled, freshness);
  const moved = priceMoveLine(freshness);
  const aged = agedStagesLine(sinceFiled);
  const refresh = sinceFiled?.refresh;
  const titleId = useId();
  return (
    <section className="since-filed card" aria-labelledby={titleId}>
      <div className="since-filed-head">
        <h3 id={titleId} className="section-title">
          Since this research was filed
        </h3>
        <Button size="small" title={CHECK_TOOLTIP} busy={checking} busyLabel="Checking" disabled={!canCheck} onClick={onCheck}>
          Check for news
        </Button>
      </div>
      {freshness?.says ? <p className={`since-filed-freshness freshness-${freshnessTone(freshness.state)}`}>{freshness.says}</p> : null}
      {checked !== null ? <p className="since-filed-checked">{`Last checked ${istStampLabel(checked, nowMs ?? Date.now())}`}</p> : null}
      {moved ? <p>{moved}</p> : null}
      {freshness?.next_results?.says ? <p>{freshness.next_results.says}</p> : null}
      {(sinceFiled?.events ?? []).length > 0 ? (
        <ul className="since-filed-events">
          {(sinceFiled?.events ?? []).map((event, index) => {
            const view = eventView(event);
            return (
              <li key={event.id || index}>
                <strong>{view.title}</strong>
                {view.label ? <span className="since-filed-label">{view.label}</span> : null}
                {view.says ? <p>{view.says}</p> : null}
                {view.matches.map((match, matchIndex) => (
                  <p key={matchIndex} className="since-filed-match freshness-bad">
                    {match}
                  </p>
                ))}
              </li>
            );
          })}
        </ul>
      ) : null}
      {aged ? <p>{aged}</p> : null}
      {refresh ? (
        <div className="since-filed-refresh">
          {refresh.says ? <p>{refresh.says}</p> : null}
          {refresh.full_revision_recommended ? <p>{FULL_REVISION_NOTE}</p> : null}
          <Button size="small" title={rereadTooltip(refresh.stages)} busy={refreshing} busyLabel="Reopening" disabled={!canCheck} onClick={onReread}>
            Re-read the news
          </Button>
        </div>
      ) : null}
      {note ? (
        <p className="since-filed-note" role="status">
          {note}
        </p>
      ) : null}
    </section>
  );
}

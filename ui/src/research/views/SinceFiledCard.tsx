// "Since this research was filed": the news check and the stage refresh. The
// event list arrives with the dossier news views.
import type { Freshness, SinceFiled } from '../../ops/schemas/research';
import { Button } from '../../ui/Button';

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
}

export function SinceFiledCard({ freshness, note, canCheck, checking, refreshing, onCheck, onReread }: SinceFiledCardProps) {
  return (
    <section className="since-filed card" aria-labelledby="since-filed-title">
      <h3 id="since-filed-title" className="section-title">
        Since this research was filed
      </h3>
      {freshness?.says ? <p>{freshness.says}</p> : null}
      {note ? (
        <p className="since-filed-note" role="status">
          {note}
        </p>
      ) : null}
      <div className="since-filed-actions">
        <Button size="small" busy={checking} disabled={!canCheck} onClick={onCheck}>
          Check for news
        </Button>
        <Button size="small" busy={refreshing} disabled={!canCheck} onClick={onReread}>
          Re-read the news
        </Button>
      </div>
    </section>
  );
}

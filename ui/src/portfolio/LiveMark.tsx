// The mark of a live price, drawn beside the price or its source word.
import { Dot } from '../ui/surfaces';

/**
 * The dot is never read out. Where the words beside it do not already say
 * "live" (a "spot" source, a bare clock time), `spoken` adds the word for
 * screen readers, so the meaning is heard once.
 */
export function LiveMark({ spoken = false }: { spoken?: boolean }) {
  return (
    <span className="live-mark">
      <Dot />
      {spoken ? <span className="visually-hidden"> live</span> : null}
    </span>
  );
}

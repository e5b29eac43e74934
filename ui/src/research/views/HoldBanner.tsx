// The red-flag hold banner of a frozen dossier. Item addresses are not
// linked: the lines are shown as text only.
import type { FrozenPayload } from '../../ops/schemas/research';
import { Banner } from '../../ui/surfaces';
import { HOLD_TEXTS, holdItemLine } from './audit-view';

export interface HoldBannerProps {
  frozen: FrozenPayload | null | undefined;
}

export function HoldBanner({ frozen }: HoldBannerProps) {
  const items = frozen?.items ?? [];
  return (
    <Banner tone="bad">
      <div className="hold-banner">
        <strong>{HOLD_TEXTS.notice}</strong>
        <p>{frozen?.banner || HOLD_TEXTS.fallbackBanner}</p>
        {frozen?.event ? <p>{`Matched: ${frozen.event}`}</p> : null}
        {items.length > 0 ? (
          <ul className="hold-banner-items">
            {items.map((item, index) => (
              <li key={index}>{holdItemLine(item)}</li>
            ))}
          </ul>
        ) : null}
        <p>{HOLD_TEXTS.retained}</p>
      </div>
    </Banner>
  );
}

// The red-flag hold banner of a frozen dossier; the full view (event, items)
// arrives with the dossier verdict views.
import type { FrozenPayload } from '../../ops/schemas/research';
import { Banner } from '../../ui/surfaces';

export interface HoldBannerProps {
  frozen: FrozenPayload | null | undefined;
}

export function HoldBanner({ frozen }: HoldBannerProps) {
  return <Banner tone="bad">{frozen?.banner ?? 'This dossier is on hold: a red-flag event invalidated the verdict.'}</Banner>;
}

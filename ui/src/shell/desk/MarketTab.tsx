import { MarketScreen } from '../../market/MarketScreen';
import { ColumnScroll } from '../../ui/layout';
import type { TabProps } from './TabPlaceholder';

/** The market tab, loaded on demand. */
export default function MarketTab({ active }: TabProps) {
  return (
    <ColumnScroll id="tab-market" active={active}>
      <MarketScreen active={active} />
    </ColumnScroll>
  );
}

import { TabPlaceholder, type TabProps } from './TabPlaceholder';

/** The market tab, loaded on demand. */
export default function MarketTab({ active }: TabProps) {
  return <TabPlaceholder title="Market" icon="chart" active={active} />;
}

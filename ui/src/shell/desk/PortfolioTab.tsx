import { PortfolioScreen } from '../../portfolio/PortfolioScreen';
import type { TabProps } from './TabPlaceholder';

export function PortfolioTab({ active }: TabProps) {
  return <PortfolioScreen active={active} />;
}

import { SideColumnLayout } from '../../ui/layout';
import { TabPlaceholder, type TabProps } from './TabPlaceholder';

export function PortfolioTab({ active }: TabProps) {
  return (
    <SideColumnLayout
      tab="portfolio"
      edge="trailing"
      width={380}
      label="Holding"
      side={<div className="side-placeholder" />}
      main={<TabPlaceholder title="Portfolio" icon="portfolio" active={active} />}
    />
  );
}

import { SideColumnLayout } from '../../ui/layout';
import { TabPlaceholder, type TabProps } from './TabPlaceholder';

export function PortfolioTab({ active }: TabProps) {
  return (
    <SideColumnLayout
      tab="portfolio"
      edge="trailing"
      width={340}
      label="Holding pane"
      side={<div className="side-placeholder" />}
      main={<TabPlaceholder title="Portfolio" icon="portfolio" active={active} />}
    />
  );
}

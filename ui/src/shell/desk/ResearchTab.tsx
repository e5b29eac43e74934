import { SideColumnLayout } from '../../ui/layout';
import { TabPlaceholder, type TabProps } from './TabPlaceholder';

/** The research tab, loaded on demand. */
export default function ResearchTab({ active }: TabProps) {
  return (
    <SideColumnLayout
      tab="research"
      width={280}
      label="Dossier list"
      side={<div className="side-placeholder" />}
      main={<TabPlaceholder title="Research" icon="research" active={active} />}
    />
  );
}

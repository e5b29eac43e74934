import ResearchHubView from '../../research/hub/ResearchHubView';
import type { TabProps } from './TabPlaceholder';

/** The research tab, loaded on demand. */
export default function ResearchTab({ active }: TabProps) {
  return <ResearchHubView active={active} />;
}

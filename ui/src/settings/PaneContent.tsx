// The content of the chosen pane.
import type { SettingsPane } from '../store/surfaces';
import { AccountPane } from './account/AccountPane';
import { ConnectionsPane } from './connections/ConnectionsPane';
import { ModelsPane } from './models/ModelsPane';
import { PluginsPane } from './plugins/PluginsPane';
import { PreferencesPane } from './preferences/PreferencesPane';
import { SupportPane } from './support/SupportPane';

function Placeholder({ text }: { text: string }) {
  return <p className="muted settings-placeholder">{text}</p>;
}

export function PaneContent({ pane }: { pane: SettingsPane }) {
  switch (pane) {
    case 'account':
      return <AccountPane />;
    case 'models':
      return <ModelsPane />;
    case 'preferences':
      return <PreferencesPane />;
    case 'support':
      return <SupportPane />;
    case 'connections':
      return <ConnectionsPane />;
    case 'plugins':
      return <PluginsPane />;
    default:
      return <Placeholder text="This pane is being built." />;
  }
}

// The news and settings surfaces, until their screens arrive.
import { useAppStore } from '../store/app-store';
import { EmptySurface } from '../ui/placeholders';

export function NewsSurface() {
  return (
    <div className="surface-placeholder">
      <EmptySurface title="News" icon="news" />
    </div>
  );
}

export function SettingsSurface() {
  const pane = useAppStore((state) => state.settingsPane);
  return (
    <div className="surface-placeholder" aria-label="Settings">
      <EmptySurface title="Settings" icon="settings" detail={pane ?? undefined} />
    </div>
  );
}

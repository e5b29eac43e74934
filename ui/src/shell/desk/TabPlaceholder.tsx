// Until their screens arrive, the tabs show what they will hold.
import { ColumnScroll } from '../../ui/layout';
import { EmptySurface } from '../../ui/placeholders';

/** Every tab knows whether it is the active one. */
export interface TabProps {
  active: boolean;
}

export function TabPlaceholder({ title, icon, active }: { title: string; icon: string } & TabProps) {
  return (
    <ColumnScroll id={`tab-${title}`} active={active}>
      <div className="tab-placeholder">
        <EmptySurface title={title} icon={icon} />
      </div>
    </ColumnScroll>
  );
}

// Until their screens arrive, the tabs show what they will hold. Like every
// workspace screen, a placeholder is its own main landmark with its own
// level-one heading (the hidden tabs drop out of the outline).
import { useId } from 'react';
import { ColumnScroll } from '../../ui/layout';
import { EmptySurface } from '../../ui/placeholders';

/** Every tab knows whether it is the active one. */
export interface TabProps {
  active: boolean;
}

export function TabPlaceholder({ title, icon, active }: { title: string; icon: string } & TabProps) {
  const heading = useId();
  return (
    <ColumnScroll id={`tab-${title}`} active={active}>
      <main className="tab-placeholder" aria-labelledby={heading}>
        <h1 id={heading} className="visually-hidden">
          {title}
        </h1>
        <EmptySurface title={title} icon={icon} />
      </main>
    </ColumnScroll>
  );
}

import type { ReactNode } from 'react';
import { Icon } from './Icon';

/** An alert line with a warning mark, or a plain status line. */
export function NoticeLine({ alert, children }: { alert: boolean; children: ReactNode }) {
  if (!alert) {
    return (
      <p className="notice-line" role="status">
        {children}
      </p>
    );
  }
  return (
    <div className="notice-line notice-alert" role="alert">
      <Icon name="triangle-alert" size={13} filled />
      <span className="selectable">{children}</span>
    </div>
  );
}

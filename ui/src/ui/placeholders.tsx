import type { ReactNode } from 'react';
import { Icon } from './Icon';

export function Skeleton({ height = 12, width }: { height?: number; width?: string }) {
  return <span className="skeleton" aria-hidden="true" style={{ height: `calc(${height} * var(--px))`, width: width ?? '100%' }} />;
}

export function LoadingRows({ rows = 4 }: { rows?: number }) {
  return (
    <div className="loading-rows" role="status" aria-label="Loading">
      {Array.from({ length: rows }, (_, index) => (
        <Skeleton key={index} height={36} />
      ))}
    </div>
  );
}

export function EmptySurface({ title, detail, icon = 'layers', action }: { title: ReactNode; detail?: ReactNode; icon?: string; action?: ReactNode }) {
  return (
    <div className="empty-surface">
      <Icon name={icon} size={28} />
      <p className="empty-title">{title}</p>
      {detail ? <p className="empty-detail">{detail}</p> : null}
      {action}
    </div>
  );
}

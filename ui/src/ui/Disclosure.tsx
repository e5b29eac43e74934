import { useId, useState, type ReactNode } from 'react';
import { Icon } from './Icon';

export function Disclosure({ title, summary, initiallyExpanded = false, children }: { title: ReactNode; summary?: ReactNode; initiallyExpanded?: boolean; children: ReactNode }) {
  const [expanded, setExpanded] = useState(initiallyExpanded);
  const bodyId = useId();
  return (
    <div className="disclosure">
      <button type="button" className="disclosure-toggle" aria-expanded={expanded} aria-controls={bodyId} onClick={() => setExpanded(!expanded)}>
        <Icon name={expanded ? 'chevron-down' : 'chevron-right'} size={12} />
        <span>{title}</span>
        {!expanded && summary !== undefined ? <span className="disclosure-summary">{summary}</span> : null}
      </button>
      {expanded ? <div id={bodyId}>{children}</div> : null}
    </div>
  );
}

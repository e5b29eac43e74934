// Small presentational pieces: banner, tag, metric row, card, panel and
// section header. Class names are the style sheet's hooks.
import type { ReactNode } from 'react';
import { Icon } from './Icon';

export type Tone = 'neutral' | 'ok' | 'warn' | 'bad' | 'accent';

export function Banner({ tone = 'neutral', action, children }: { tone?: Tone; action?: ReactNode; children: ReactNode }) {
  return (
    <div className={`banner banner-${tone}`} role={tone === 'bad' ? 'alert' : 'status'}>
      <Icon name="triangle-alert" size={14} filled />
      <div className="banner-text">{children}</div>
      {action ? <div className="banner-action">{action}</div> : null}
    </div>
  );
}

/** A small round mark in the colour of the text around it. Never read out: the words beside it carry its meaning. */
export function Dot() {
  return <span className="tag-dot" aria-hidden="true" />;
}

export function Tag({ tone = 'neutral', variant = 'soft', dot = false, children }: { tone?: Tone; variant?: 'soft' | 'outline'; dot?: boolean; children: ReactNode }) {
  return (
    <span className={`tag tag-${tone} tag-${variant}`}>
      {dot ? <Dot /> : null}
      {children}
    </span>
  );
}

export function MetricRow({ label, value }: { label: ReactNode; value: ReactNode }) {
  return (
    <div className="metric-row">
      <span className="metric-label">{label}</span>
      <span className="metric-value figure">{value}</span>
    </div>
  );
}

export function Card({ raised = false, children }: { raised?: boolean; children: ReactNode }) {
  return <div className={raised ? 'card card-raised' : 'card'}>{children}</div>;
}

export interface PanelProps {
  title?: ReactNode;
  subtitle?: ReactNode;
  accessory?: ReactNode;
  footer?: ReactNode;
  fills?: boolean;
  flush?: boolean;
  children?: ReactNode;
}

export function Panel({ title, subtitle, accessory, footer, fills = false, flush = false, children }: PanelProps) {
  const header = title !== undefined || subtitle !== undefined || accessory !== undefined;
  return (
    <section className={['panel', fills ? 'panel-fills' : ''].filter(Boolean).join(' ')}>
      {header ? (
        <header className="panel-header">
          <div>
            {title !== undefined ? <h3 className="panel-title section-title">{title}</h3> : null}
            {subtitle !== undefined ? <p className="panel-subtitle">{subtitle}</p> : null}
          </div>
          {accessory}
        </header>
      ) : null}
      <div className={flush ? 'panel-body panel-flush' : 'panel-body'}>{children}</div>
      {footer ? <footer className="panel-footer">{footer}</footer> : null}
    </section>
  );
}

export function SectionHeader({ title, count, subtitle, accessory }: { title: ReactNode; count?: number; subtitle?: ReactNode; accessory?: ReactNode }) {
  return (
    <div className="section-header">
      <h2 className="section-title">
        {title}
        {count !== undefined ? (
          <span className="section-count" aria-label={`${count} items`}>
            {count}
          </span>
        ) : null}
      </h2>
      {subtitle !== undefined ? <p className="section-subtitle">{subtitle}</p> : null}
      {accessory}
    </div>
  );
}

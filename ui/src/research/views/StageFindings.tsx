// A stage's findings as the core's workers filed them, walked by the stage's
// key order. Keys, titles and values are the workers' own: text nodes only.
import { useMemo, type ReactNode } from 'react';
import { LedgerRow } from '../../ui/materials/Materials';
import type { Outcome } from '../../ui/outcomes';
import { stageFindings, type FindingItem, type Force, type RowCard } from './findings';
import { RangeBar } from './RangeBar';
import { NewsAdjustmentBlock, NewsHereBlock } from './StageNewsBlocks';

export const NO_FINDINGS = 'No findings recorded yet.';
export const ABSTAINED = 'Stage abstained \u2014 insufficient data';

const TONE: Readonly<Record<Outcome, string>> = { supported: 'gain', bounded: 'staged', exception: 'loss', neutral: 'neutral' };

function RowCards({ rows }: { rows: readonly RowCard[] }) {
  return (
    <ul className="finding-rows">
      {rows.map((row, index) => (
        <li key={index} className="finding-row-card">
          {row.title ? <p className="finding-row-title">{row.title}</p> : null}
          {row.figures.length > 0 ? (
            <div className="finding-row-figures">
              {row.figures.map((figure, figureIndex) => (
                <span key={figureIndex} className="finding-row-figure">
                  <span className="finding-row-label">{figure.label}</span> <span className="figure">{figure.value}</span>
                </span>
              ))}
            </div>
          ) : null}
          {row.lines.map((line, lineIndex) => (
            <p key={lineIndex} className="finding-row-line">
              <span className="finding-row-label">{line.label}</span> {line.value}
            </p>
          ))}
          {row.paragraphs.map((paragraph, paragraphIndex) => (
            <p key={paragraphIndex} className="finding-row-paragraph">
              {paragraph}
            </p>
          ))}
        </li>
      ))}
    </ul>
  );
}

function ForceBar({ force }: { force: Force }) {
  return (
    <li className="finding-force">
      <span className="finding-force-label">{force.label}</span>
      <span className="finding-force-wording">{force.wording}</span>
      {force.widthPct !== null ? (
        <span className="finding-force-track" aria-hidden="true">
          <span className={`finding-force-fill tone-${TONE[force.outcome]}`} style={{ width: `${force.widthPct}%` }} />
        </span>
      ) : null}
    </li>
  );
}

function Block({ label, className, children }: { label: string; className: string; children: ReactNode }) {
  return (
    <section className={`finding-block ${className}`} aria-label={label}>
      <h4 className="finding-block-title">{label}</h4>
      {children}
    </section>
  );
}

function Item({ item }: { item: FindingItem }) {
  switch (item.kind) {
    case 'narrative':
      return (
        <div className="finding-narrative">
          <p className="finding-block-title">{item.label}</p>
          <p>{item.text}</p>
        </div>
      );
    case 'kv':
      return <LedgerRow label={item.label} value={item.value} />;
    case 'bullets':
      return (
        <Block label={item.label} className="finding-bullets">
          <ul>
            {item.items.map((text, index) => (
              <li key={index}>{text}</li>
            ))}
          </ul>
        </Block>
      );
    case 'forces':
      return (
        <Block label={item.label} className="finding-forces">
          <ul className="finding-force-list">
            {item.forces.map((force) => (
              <ForceBar key={force.label} force={force} />
            ))}
          </ul>
        </Block>
      );
    case 'fairValue':
      return (
        <Block label={item.label} className="finding-fair-value">
          <RangeBar bear={item.bear} base={item.base} bull={item.bull} />
        </Block>
      );
    case 'rows':
      return (
        <Block label={item.label} className="finding-row-block">
          <RowCards rows={item.rows} />
        </Block>
      );
    case 'news':
      return <NewsHereBlock rows={item.rows} />;
    case 'newsAdjustment':
      return <NewsAdjustmentBlock view={item.view} />;
  }
}

export function StageFindings({ stage, findings }: { stage: string; findings: unknown }) {
  const view = useMemo(() => stageFindings(stage, findings), [stage, findings]);
  if (view.kind === 'abstained') {
    return (
      <div className="finding-abstained" role="group" aria-label={ABSTAINED}>
        <p className="finding-abstained-title">{ABSTAINED}</p>
        {typeof view.gaps === 'string' ? <p>{view.gaps}</p> : view.gaps ? <RowCards rows={view.gaps} /> : null}
      </div>
    );
  }
  if (view.kind === 'empty' || view.items.length === 0) return <p className="finding-empty">{NO_FINDINGS}</p>;
  return (
    <div className="stage-findings">
      {view.items.map((item) => (
        <Item key={item.key} item={item} />
      ))}
    </div>
  );
}

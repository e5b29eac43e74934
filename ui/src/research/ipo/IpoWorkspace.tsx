// One offering's workspace: header and run controls, the nine-stage progress,
// offer terms, the official lifecycle, restated financials, evidence and
// gaps. Everything the core or a source wrote is shown as text.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useRef, useState } from 'react';
import { formatMoney, formatTwoDecimals, MISSING } from '../../format/numbers';
import { operations } from '../../ops/operations';
import { useAppStore } from '../../store/app-store';
import { Button } from '../../ui/Button';
import { SheetDialog } from '../../ui/SheetDialog';
import { ExternalLink } from '../../ui/ExternalLink';
import { Icon } from '../../ui/Icon';
import { LoadingRows } from '../../ui/placeholders';
import { StageRail } from '../../ui/StageRail';
import { Banner, Tag } from '../../ui/surfaces';
import { IpoAnalysisBlocks } from './IpoAnalysisBlocks';
import { growthText, metaLine, periodSpan, priceBandText, sizeText, titleCase } from './display';
import { IPO_RUN_TEXTS, isActiveIpoPhase } from './ipo-run-controller';
import { IPO_STAGES, ipoProgress } from './ipo-stages';
import { normaliseIpoState, type IpoComparison, type IpoFinancialRow, type IpoState } from './offering-state';
import { officialLink } from './official-links';
import { ipoStateKey, useIpoRun } from './useIpoRun';
import './ipo.css';

export const FINANCIAL_ROWS_SHOWN = 80;

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

function financialValue(row: IpoFinancialRow): string {
  const value = row.normalizedValue ?? row.value;
  if (value === null) return MISSING;
  if (row.currency) return formatMoney(value, row.currency);
  return [formatTwoDecimals(value), row.scale].filter(Boolean).join(' ');
}

function statusTone(status: string): 'ok' | 'bad' | 'warn' {
  if (status === 'verified' || status === 'audited') return 'ok';
  if (status === 'failed' || status === 'conflict') return 'bad';
  return 'warn';
}

function FinancialsTable({ rows }: { rows: IpoFinancialRow[] }) {
  if (rows.length === 0) return <p className="empty-detail">No verified financial rows have been extracted yet.</p>;
  return (
    <table className="ipo-table">
      <thead>
        <tr>
          {['Metric', 'Period', 'Value', 'Basis', 'Status', 'Source'].map((h) => (
            <th key={h} scope="col">
              {h.toUpperCase()}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.slice(0, FINANCIAL_ROWS_SHOWN).map((row, index) => {
          const status = row.verificationStatus ?? (row.audited ? 'audited' : 'reported');
          const link = officialLink(row.sourceUrl);
          return (
            <tr key={index}>
              <td>{row.rawLabel ?? titleCase(row.metricKey)}</td>
              <td>{row.fiscalLabel ?? MISSING}</td>
              <td>{financialValue(row)}</td>
              <td>{[row.basis, row.restated ? 'restated' : null].filter(Boolean).join(' · ')}</td>
              <td>
                <Tag tone={statusTone(status)} variant="outline">
                  {status}
                </Tag>
              </td>
              <td>{link ? <ExternalLink url={link}>{row.sourcePage !== null ? `p.${row.sourcePage} ↗` : 'Open ↗'}</ExternalLink> : MISSING}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

function PeriodComparisons({ rows, headingId }: { rows: IpoComparison[]; headingId: string }) {
  if (rows.length === 0) return null;
  return (
    <div className="ipo-block">
      <h4 id={headingId} className="section-title">
        Code-computed period comparisons
      </h4>
      <ul className="ipo-list ipo-comparisons" aria-labelledby={headingId}>
        {rows.map((row, index) => {
          const growth = growthText(row.growthPct);
          return (
            <li key={index} className="ipo-comparison">
              <span className="ipo-name">{titleCase(row.metric)}</span>
              <span className="ipo-meta">{row.comparison.toUpperCase()}</span>
              <span className="ipo-meta">{periodSpan(row.previousPeriod, row.currentPeriod)}</span>
              <span className={`ipo-growth ipo-tone-${growth.tone}`}>{growth.text}</span>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

function Fact({ label, value }: { label: string; value: string }) {
  return (
    <div className="ipo-fact">
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}

function blockedReason(
  changing: boolean,
  run: { kind: 'stock' | 'ipo'; subject: string } | null,
  offeringId: string,
): string | null {
  if (changing) return 'Finishing the last state change…';
  if (run?.kind === 'stock') return `${run.subject} research is running. The core analyses one thing at a time — wait for it, or press Stop on its Research page.`;
  if (run?.kind === 'ipo' && run.subject !== offeringId) return 'Another IPO analysis is running. The core analyses one thing at a time.';
  return null;
}

export interface IpoWorkspaceProps {
  offeringId: string;
  active: boolean;
}

export function IpoWorkspace({ offeringId, active }: IpoWorkspaceProps) {
  const queryClient = useQueryClient();
  const connected = useAppStore((state) => state.conn === 'connected');
  const activeRun = useAppStore((state) => state.activeRun);
  const [notice, setNotice] = useState<string | null>(null);
  const [changing, setChanging] = useState(false);
  const [confirmRestart, setConfirmRestart] = useState(false);
  const query = useQuery({
    queryKey: ipoStateKey(offeringId),
    queryFn: () => operations.ipoState(offeringId),
    enabled: active && connected,
    retry: false,
  });
  const state: IpoState | null = query.data ? normaliseIpoState(query.data) : null;
  const nameRef = useRef<string | null>(null);
  nameRef.current = state?.offering?.name ?? null;
  const [controller, run] = useIpoRun(offeringId, () => nameRef.current);
  const running = isActiveIpoPhase(run.phase);

  if (query.isPending && !state) {
    return (
      <div className="ipo-workspace" aria-busy="true">
        <LoadingRows rows={5} />
        <span className="visually-hidden">Loading IPO workspace</span>
      </div>
    );
  }
  if (!state || (!state.offering && state.ok === false)) {
    return (
      <section className="ipo-workspace" aria-labelledby={`ipo-title-${offeringId}`}>
        {notice ? <Banner tone="bad">{notice}</Banner> : null}
        {query.isError ? <Banner tone="bad">{errorText(query.error)}</Banner> : null}
        <h2 id={`ipo-title-${offeringId}`} className="section-title">
          IPO unavailable
        </h2>
        <p className="empty-detail">The offering could not be found in the local IPO registry. Return to IPO search or retry the read.</p>
        <Button onClick={() => void query.refetch()}>Retry</Button>
      </section>
    );
  }

  const offering = state.offering;
  const terms = state.terms;
  const progress = ipoProgress(state.stages, state.dossier?.stageCursor ?? null);
  const blocked = blockedReason(changing, activeRun, offeringId);
  const officialUrl = officialLink(offering?.officialSourceUrl);
  const currency = terms?.currency ?? null;

  const refresh = async () => {
    setNotice(null);
    setChanging(true);
    try {
      await operations.refreshIPO(offeringId);
      await queryClient.invalidateQueries({ queryKey: ipoStateKey(offeringId) });
    } catch (error) {
      setNotice(errorText(error));
    } finally {
      setChanging(false);
    }
  };

  const restart = async () => {
    setNotice(null);
    setChanging(true);
    try {
      await operations.restartIPO(offeringId);
      setConfirmRestart(false);
      controller.reset();
      await queryClient.invalidateQueries({ queryKey: ipoStateKey(offeringId) });
    } catch (error) {
      setConfirmRestart(false);
      setNotice(errorText(error));
    } finally {
      setChanging(false);
    }
  };

  const runError = run.phase === 'error' ? run.error : run.stalled || run.phase === 'stalled' ? (run.error ?? IPO_RUN_TEXTS.stalled) : run.error;

  return (
    <section className="ipo-workspace" aria-labelledby={`ipo-title-${offeringId}`}>
      <header className="ipo-head">
        <div>
          <h2 id={`ipo-title-${offeringId}`} className="section-title">
            {offering?.name ?? 'IPO research'}
          </h2>
          {offering ? <p className="ipo-meta">{metaLine(offering)}</p> : null}
          {offering?.cin ? <p className="ipo-meta">{`CIN ${offering.cin}`}</p> : null}
        </div>
        <div className="ipo-head-actions">
          <Button
            title="Recompute lifecycle and reload stored snapshots; Run Analysis gathers new source evidence"
            busy={changing}
            busyLabel="Refreshing"
            disabled={changing || running || !connected}
            onClick={() => void refresh()}
          >
            Refresh state
          </Button>
          {state.dossier ? (
            <Button disabled={changing || running || !connected} onClick={() => setConfirmRestart(true)}>
              Restart
            </Button>
          ) : null}
          {running ? (
            <Button title="Finish the current stage, then stop" onClick={() => controller.cancel()}>
              Stop
            </Button>
          ) : (
            <Button
              variant="primary"
              title={blocked ?? 'Gather source evidence and file the next stage'}
              disabled={blocked !== null || !connected}
              onClick={() => void controller.start()}
            >
              {state.dossier ? 'Run Analysis' : 'Start Analysis'}
            </Button>
          )}
        </div>
      </header>
      <SheetDialog open={confirmRestart} onClose={() => setConfirmRestart(false)} title="Restart IPO analysis?">
        <p>Starts a new dossier revision at stage 1. The prior revision remains stored.</p>
        <div className="sheet-actions">
          <Button onClick={() => setConfirmRestart(false)}>Cancel</Button>
          <Button variant="danger" busy={changing} onClick={() => void restart()}>
            Restart
          </Button>
        </div>
      </SheetDialog>
      <p className="ipo-meta">Research-only analysis. It does not provide a Subscribe/Skip instruction or place an order.</p>
      {blocked && !running ? (
        <p className="ipo-meta ipo-blocked">
          <Icon name="pause.circle.fill" size={14} /> {blocked}
        </p>
      ) : null}
      {runError ? <Banner tone="bad">{runError}</Banner> : null}
      {notice ? <Banner tone="bad">{notice}</Banner> : null}
      {state.warnings.map((w, i) => (
        <Banner key={i} tone="warn">
          {w}
        </Banner>
      ))}

      <section className="ipo-block" aria-labelledby={`ipo-progress-${offeringId}`}>
        <h3 id={`ipo-progress-${offeringId}`} className="section-title">
          Nine-stage IPO analysis
        </h3>
        <p className="ipo-meta">{`${progress.filedCount} / ${IPO_STAGES.length} filed`}</p>
        <StageRail
          stages={progress.rows.map((r) => ({ stage_key: r.key, name: r.name, status: r.status }))}
          cursor={progress.cursorKey}
          running={running}
          label="IPO stages"
        />
        {running ? (
          <div className="ipo-progress-run">
            <p className="ipo-meta">
              {run.phase === 'waiting' ? 'Waiting for the current model turn' : `Stage ${progress.cursorDescription} · turn ${run.turns}`}
            </p>
            <Button size="small" title="Finish the current stage, then stop" onClick={() => controller.cancel()}>
              Stop
            </Button>
          </div>
        ) : null}
      </section>

      <section className="ipo-block" aria-labelledby={`ipo-terms-${offeringId}`}>
        <h3 id={`ipo-terms-${offeringId}`} className="section-title">
          Offer terms & timeline
        </h3>
        <dl className="ipo-facts">
          <Fact label="PRICE BAND" value={terms ? priceBandText(terms) : MISSING} />
          <Fact label="LOT SIZE" value={terms?.lotSize != null ? String(terms.lotSize) : MISSING} />
          <Fact label="OPENS" value={terms?.openDate ?? offering?.openDate ?? MISSING} />
          <Fact label="CLOSES" value={terms?.closeDate ?? offering?.closeDate ?? MISSING} />
          <Fact label="LISTING" value={terms?.listingDate ?? offering?.listingDate ?? MISSING} />
          <Fact label="ISSUE SIZE" value={sizeText(terms?.issueAmount ?? null, currency, terms?.sizeUnit ?? null)} />
          <Fact label="FRESH ISSUE" value={sizeText(terms?.freshIssueAmount ?? null, currency, terms?.sizeUnit ?? null)} />
          <Fact label="OFS" value={sizeText(terms?.ofsAmount ?? null, currency, terms?.sizeUnit ?? null)} />
          <Fact label="FACE VALUE" value={terms?.faceValue != null ? formatMoney(terms.faceValue, currency ?? undefined) : MISSING} />
          <Fact label="REGISTRAR" value={terms?.registrar ?? MISSING} />
        </dl>
        {officialUrl ? <ExternalLink url={officialUrl}>Open official offering record</ExternalLink> : null}
      </section>

      {state.timeline.length > 0 ? (
        <section className="ipo-block" aria-labelledby={`ipo-life-${offeringId}`}>
          <h3 id={`ipo-life-${offeringId}`} className="section-title">
            Official lifecycle
          </h3>
          <ul className="ipo-list">
            {state.timeline.map((event) => (
              <li key={event.id} className="ipo-event">
                <span className={event.official === false ? 'ipo-dot ipo-dot-warn' : 'ipo-dot'} aria-hidden="true" />
                <span>{event.label ?? titleCase(event.eventType)}</span> <span className="ipo-meta">{event.effectiveAt ?? 'Date pending'}</span>
              </li>
            ))}
          </ul>
        </section>
      ) : null}

      <section className="ipo-block" aria-labelledby={`ipo-fin-${offeringId}`}>
        <h3 id={`ipo-fin-${offeringId}`} className="section-title">
          Restated financial statements
        </h3>
        <p className="ipo-meta">YoY / interim periods stay on their disclosed basis</p>
        <FinancialsTable rows={state.financials} />
        <PeriodComparisons rows={state.comparisons} headingId={`ipo-cmp-${offeringId}`} />
      </section>

      <IpoAnalysisBlocks state={state} idPrefix={`ipo-${offeringId}`} />

      {state.evidence.length > 0 ? (
        <section className="ipo-block" aria-labelledby={`ipo-ev-${offeringId}`}>
          <h3 id={`ipo-ev-${offeringId}`} className="section-title">
            Evidence & source receipts
          </h3>
          <ul className="ipo-list">
            {state.evidence.map((item, index) => {
              const link = officialLink(item.sourceUrl);
              const verified = (item.verification ?? '').toLowerCase() === 'verified';
              return (
                <li key={index} className="ipo-receipt">
                  <span className="ipo-name">{item.sourceTier ?? 'Source record'}</span>{' '}
                  <Tag tone={verified ? 'ok' : 'neutral'} variant="outline">{item.verification ?? 'Verification not recorded'}</Tag>
                  <p className="ipo-meta">{item.claim}</p>
                  {item.title ? <p className="ipo-meta">{item.title}</p> : null}
                  {item.publishedAt ? <p className="ipo-meta">{item.publishedAt}</p> : null}
                  {link ? <ExternalLink url={link}>Source</ExternalLink> : null}
                </li>
              );
            })}
          </ul>
        </section>
      ) : null}

      {state.gaps.length > 0 ? (
        <section className="ipo-block" aria-labelledby={`ipo-gaps-${offeringId}`}>
          <h3 id={`ipo-gaps-${offeringId}`} className="section-title">
            Unresolved gaps
          </h3>
          <ul className="ipo-list">
            {state.gaps.map((gap, index) => (
              <li key={index}>{gap}</li>
            ))}
          </ul>
        </section>
      ) : null}
    </section>
  );
}

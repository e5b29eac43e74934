// One dossier's workspace: its header and actions, the banners, the run
// panel with its run loop, the document column, the rail and the sheets.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { researchOps } from '../../ops/research-ops';
import type { ResearchSubjectAnswer } from '../../ops/schemas/research';
import { SUPPLY_DATA_EVENT } from '../../shared/keys/install-keys';
import { appStore, useAppStore } from '../../store/app-store';
import { useWorkspaceSlot } from '../../store/workspace-slot';
import { Button } from '../../ui/Button';
import { Disclosure } from '../../ui/Disclosure';
import { EmptySurface, LoadingRows } from '../../ui/placeholders';
import { Banner } from '../../ui/surfaces';
import { briefOpenKey, openDossierFlow, openingNoticeKey } from '../flow/open-dossier-flow';
import { readDossierFresh, refreshWorkspaceQueries, researchSubjectKey } from '../queries';
import { isActivePhase } from '../run/run-controller';
import { useRunController } from '../run/useRunController';
import { lastCompleteStage, stageRows, stageShortName } from '../stages';
import { AuditBlock } from '../views/AuditBlock';
import { ExportSheet } from '../views/ExportSheet';
import { HoldBanner } from '../views/HoldBanner';
import { MacroSheet } from '../views/MacroSheet';
import { PositionContext } from '../views/PositionContext';
import { ResearchInputsSheet } from '../views/ResearchInputsSheet';
import { SinceFiledCard } from '../views/SinceFiledCard';
import { StageRecord } from '../views/StageRecord';
import { StatementsSheet } from '../views/StatementsSheet';
import { ValuationCalculations } from '../views/ValuationCalculations';
import { VerdictSheet } from '../views/VerdictSheet';
import { WhatChanged } from '../views/WhatChanged';
import { BriefCard, briefSummary } from './BriefCard';
import { BriefSheet } from './BriefSheet';
import { BANNER_TEXTS, briefGate, fastKillText, isFrozen, unknownChecksText, verifiedAudit } from './dossier-rules';
import { markAutoChecked, wasAutoChecked } from './news-check';
import { RestartDialog } from './RestartDialog';
import { RunPanel } from './RunPanel';
import { runPanelView, supplyDataTooltip, type PanelAction } from './run-panel-view';

export const WORKSPACE_RELOAD_MS = 15_000;
export const AUDIT_UNVERIFIABLE = 'The audit\'s current evidence could not be verified. Refresh the dossier.';
export const AUDIT_REFUSED = 'The audit did not complete.';

type Sheet = 'inputs' | 'statements' | 'macro' | 'export';

const message = (error: unknown): string => (error instanceof Error ? error.message : String(error));
const showError = (error: unknown) => appStore.getState().setError(message(error));

function newsNote(answer: { checked: boolean; frozen: boolean; new_items: number }, forced: boolean): string | null | undefined {
  if (!answer.checked) return undefined;
  if (answer.frozen) return null;
  if (answer.new_items > 0) return answer.new_items === 1 ? 'Found one new item.' : `Found ${answer.new_items} new items.`;
  return forced ? 'Nothing new was found.' : undefined;
}

export interface DossierWorkspaceProps {
  subject: string;
  /** Shown in the active research tab. */
  active: boolean;
}

export function DossierWorkspace({ subject, active }: DossierWorkspaceProps) {
  const queryClient = useQueryClient();
  const connected = useAppStore((state) => state.conn === 'connected');
  const generation = useAppStore((state) => state.sessionGeneration);
  const turns = useAppStore((state) => (state.activeRun?.kind === 'stock' && state.activeRun.subject === subject ? state.activeRun.turns : 0));
  const [controller, run] = useRunController(subject);
  const runActive = isActivePhase(run.phase);

  const [briefOpen, setBriefOpen] = useWorkspaceSlot<boolean>(briefOpenKey(subject), false);
  const [expanded, setExpanded] = useWorkspaceSlot<string | null>(`dossier:${subject}:stage`, null);
  const [sheet, setSheet] = useWorkspaceSlot<Sheet | null>(`dossier:${subject}:sheet`, null);
  const [inputField, setInputField] = useWorkspaceSlot<string>(`dossier:${subject}:inputField`, '');
  const [requestedLens] = useWorkspaceSlot<string>(`dossier:${subject}:requestedLens`, '');
  const [openingNotice] = useWorkspaceSlot<string>(openingNoticeKey(subject), '');

  const [restartAsked, setRestartAsked] = useState(false);
  const [restarting, setRestarting] = useState(false);
  const [auditing, setAuditing] = useState(false);
  const [checking, setChecking] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const [auditHidden, setAuditHidden] = useState(false);
  const sequence = useRef(0);
  const [now, setNow] = useState(() => Date.now());

  const dossier = useQuery({
    queryKey: researchSubjectKey(subject),
    queryFn: ({ signal }) => researchOps.researchSubject(subject, signal),
    enabled: active && connected,
    refetchInterval: active && connected && !runActive ? WORKSPACE_RELOAD_MS : false,
    retry: false,
  });
  const answer: ResearchSubjectAnswer | undefined = dossier.data;

  // The idle time on the panel moves on with the clock.
  useEffect(() => {
    if (!active) return undefined;
    const timer = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, [active]);

  const refresh = () => refreshWorkspaceQueries(queryClient, subject);
  const openEvidence = () => {
    setInputField('');
    setSheet('inputs');
  };

  // Ctrl+Alt+I answers in the dossier shown in the active research tab only.
  const openEvidenceRef = useRef(openEvidence);
  openEvidenceRef.current = openEvidence;
  const hasDossier = answer?.dossier !== undefined;
  useEffect(() => {
    if (!active || !hasDossier) return undefined;
    const listener = () => openEvidenceRef.current();
    window.addEventListener(SUPPLY_DATA_EVENT, listener);
    return () => window.removeEventListener(SUPPLY_DATA_EVENT, listener);
  }, [active, hasDossier]);

  const frozen = isFrozen(answer);
  const complete = answer?.dossier?.status === 'complete';
  const canCheck = complete && !frozen && connected && !runActive;

  const checkNews = async (force: boolean) => {
    if (force) setChecking(true);
    try {
      const result = await researchOps.tripwireCheck(subject, force);
      if (appStore.getState().sessionGeneration !== generation) return;
      const next = newsNote(result, force);
      if (next !== undefined) setNote(next);
      if (result.checked) refresh();
    } catch (error) {
      if (force) setNote(`The check could not run: ${message(error)}`);
    } finally {
      if (force) setChecking(false);
    }
  };

  // The automatic news check: once per subject and sign-in, when first shown.
  useEffect(() => {
    if (!active || !canCheck || wasAutoChecked(generation, subject)) return;
    markAutoChecked(generation, subject);
    void checkNews(false);
  }, [active, canCheck, generation, subject]);

  // Audit, restart, refresh and redo: only the latest re-reads the dossier and shows the audit again.
  const sequenced = async <T,>(request: () => Promise<T>): Promise<T> => {
    const mine = ++sequence.current;
    setAuditHidden(true);
    try {
      return await request();
    } finally {
      if (mine === sequence.current) {
        await queryClient.cancelQueries({ queryKey: researchSubjectKey(subject) });
        try {
          await readDossierFresh(queryClient, subject);
        } catch {
          appStore.getState().setError(AUDIT_UNVERIFIABLE);
        }
        if (mine === sequence.current) setAuditHidden(false);
      }
    }
  };

  const runAudit = async () => {
    setAuditing(true);
    try {
      const result = await sequenced(() => researchOps.requestResearchAudit(subject, true));
      if (result.ok === false) appStore.getState().setError(result.detail ?? AUDIT_REFUSED);
    } catch (error) {
      showError(error);
    } finally {
      setAuditing(false);
    }
  };

  const confirmRestart = async () => {
    setRestarting(true);
    // A running turn stops first, so the loop cannot send its next turn into the new revision.
    if (controller.active) controller.cancel();
    try {
      await sequenced(() => researchOps.restartResearch(subject));
      setRestartAsked(false);
      setExpanded(null);
      controller.reset();
      refresh();
    } catch (error) {
      showError(error);
    } finally {
      setRestarting(false);
    }
  };

  const reread = async () => {
    setRefreshing(true);
    try {
      const result = await sequenced(() => researchOps.refreshResearchStages(subject));
      if (result.ok) {
        setExpanded(null);
        controller.reset();
        setNote(`Reopened ${result.stages.map(stageShortName).join(', ')}. Press Start to run them.`);
      } else {
        setNote(result.detail ?? result.error_code ?? 'The stages could not be reopened.');
      }
      refresh();
    } catch (error) {
      setNote(`The stages could not be reopened: ${message(error)}`);
    } finally {
      setRefreshing(false);
    }
  };

  const redo = async (stage: string) => {
    try {
      await sequenced(() => researchOps.redoResearchStage(subject, stage));
      setExpanded(null);
      controller.reset();
      refresh();
    } catch (error) {
      showError(error);
    }
  };

  const header = (actions: boolean) => (
    <header className="dossier-head">
      <div>
        <h2 className="dossier-title">{subject}</h2>
        {openingNotice ? <p className="dossier-notice">{openingNotice}</p> : null}
      </div>
      {actions && answer ? (
        <div className="dossier-actions">
          <Button size="small" title={supplyDataTooltip()} onClick={openEvidence}>
            {(answer.pending_inputs?.length ?? 0) > 0 ? `Supply data (${answer.pending_inputs?.length ?? 0})` : 'Supply data'}
          </Button>
          {answer.verdict?.computed ? (
            <Button
              size="small"
              title="Re-run the fresh-context, tool-free audit across all nine stages. The audit is persisted separately and changes no verdict data."
              disabled={auditing || runActive}
              onClick={() => void runAudit()}
            >
              {auditing ? 'Auditing' : 'Audit'}
            </Button>
          ) : null}
          <Button size="small" title="Build the dossier PDF from stored findings — delivery is optional" disabled={frozen} onClick={() => setSheet('export')}>
            Export
          </Button>
          <Button size="small" title="Abandon this dossier's progress and run the nine stages again from stage 1" busy={restarting} onClick={() => setRestartAsked(true)}>
            {restarting ? 'Restarting' : 'Restart'}
          </Button>
        </div>
      ) : null}
    </header>
  );

  if (!answer) {
    if (dossier.isError) {
      return (
        <div className="dossier-workspace">
          {header(false)}
          <Banner
            tone="bad"
            action={
              <Button size="small" onClick={() => void dossier.refetch()}>
                Retry
              </Button>
            }
          >
            {message(dossier.error)}
          </Banner>
        </div>
      );
    }
    return (
      <div className="dossier-workspace">
        {header(false)}
        <LoadingRows rows={6} />
      </div>
    );
  }

  if (!answer.dossier) {
    const code = answer['error_code'];
    return (
      <div className="dossier-workspace">
        {header(false)}
        <EmptySurface
          title="No dossier for this subject yet"
          detail={typeof code === 'string' ? code : 'Open one to seed the nine stages.'}
          action={
            <Button
              variant="primary"
              onClick={() =>
                void openDossierFlow(queryClient, subject).then(refresh, showError)
              }
            >
              Open dossier
            </Button>
          }
        />
      </div>
    );
  }

  const rows = stageRows(answer.stages);
  const gate = briefGate(answer.brief);
  const anyComplete = rows.some((row) => row.status === 'complete');
  const audit = auditHidden ? null : verifiedAudit(answer);
  const pendingPrompts = (answer.pending_inputs ?? []).map((input) => input.prompt ?? '');
  const view = runPanelView({
    run,
    turns,
    rows,
    frozen,
    briefIncomplete: gate.incomplete,
    pendingPrompts,
    updatedTs: answer.dossier.updated_ts,
    nowMs: now,
  });
  const onAction = (action: PanelAction) => {
    if (action === 'stop') controller.cancel();
    else if (action === 'evidence') openEvidence();
    else if (action === 'brief') setBriefOpen(true);
    else void controller.start();
  };
  const panel = <RunPanel view={view} rows={rows} onAction={onAction} />;
  const fastKill = fastKillText(answer.prescreen);
  const unknownChecks = unknownChecksText(answer.prescreen);
  const lastComplete = lastCompleteStage(rows);
  const sources = answer.sources_used ?? [];

  return (
    <div className="dossier-workspace">
      {header(true)}
      <div className="dossier-banners">
        {dossier.isError ? (
          <Banner
            tone="warn"
            action={
              <Button size="small" onClick={() => void dossier.refetch()}>
                Retry
              </Button>
            }
          >
            {`Showing saved dossier. ${message(dossier.error)}`}
          </Banner>
        ) : null}
        {frozen ? <HoldBanner frozen={answer.frozen} /> : null}
        {fastKill ? <Banner tone="bad">{fastKill}</Banner> : null}
        {unknownChecks ? <Banner tone="warn">{unknownChecks}</Banner> : null}
        {answer.audit && !auditHidden && audit === null ? <Banner tone="warn">{BANNER_TEXTS.auditUnverified}</Banner> : null}
        {!gate.satisfied && !anyComplete ? (
          <Banner
            tone="warn"
            action={
              <Button size="small" onClick={() => setBriefOpen(true)}>
                Write it
              </Button>
            }
          >
            {BANNER_TEXTS.noBrief}
          </Banner>
        ) : null}
        {answer.dossier.mode === 'lite' ? <Banner tone="neutral">{BANNER_TEXTS.lite}</Banner> : null}
      </div>
      <div className="dossier-columns">
        <div className="dossier-document">
          {answer.verdict?.computed ? (
            <>
              <VerdictSheet answer={answer} subject={subject} audit={audit} />
              {answer.since_filed || answer.freshness ? (
                <SinceFiledCard
                  sinceFiled={answer.since_filed}
                  freshness={answer.freshness}
                  note={note}
                  canCheck={canCheck}
                  checking={checking}
                  refreshing={refreshing}
                  onCheck={() => void checkNews(true)}
                  onReread={() => void reread()}
                />
              ) : null}
              {answer.refresh_diff || answer.revision_diff ? <WhatChanged revisionDiff={answer.revision_diff} refreshDiff={answer.refresh_diff} /> : null}
              {audit ? <AuditBlock audit={audit} /> : null}
              <Disclosure title="Run and stage progress">{panel}</Disclosure>
            </>
          ) : (
            <>
              {panel}
              {lastComplete ? <p className="dossier-last">{`Last completed: ${stageShortName(lastComplete)}`}</p> : null}
            </>
          )}
          <StageRecord
            rows={rows}
            stages={answer.stages}
            locked={runActive || frozen}
            frozen={frozen}
            expanded={expanded}
            onExpand={setExpanded}
            onRedo={redo}
            nowMs={now}
          />
        </div>
        <aside className="dossier-rail" aria-label={`${subject} rail`}>
          {answer.user_supplied_marker ? <p className="dossier-marker">{answer.user_supplied_marker}</p> : null}
          <div className="dossier-rail-actions">
            <Button size="small" title="Type figures from a filing into the table the forensic screens read from — works with no vendor key" onClick={() => setSheet('statements')}>
              Statements
            </Button>
            <Button size="small" title="Supply repo rate, G-sec yield, USD/INR and the rest — nothing in the app can fetch these" onClick={() => setSheet('macro')}>
              Macro
            </Button>
          </div>
          <Disclosure title="Position and price context" initiallyExpanded>
            <PositionContext subject={subject} exchange={answer.dossier.exchange} answer={answer} />
          </Disclosure>
          <Disclosure title="Valuation calculations" initiallyExpanded>
            <ValuationCalculations subject={subject} />
          </Disclosure>
          <Disclosure title="Decision brief" summary={briefSummary(answer.brief)}>
            <BriefCard brief={answer.brief} onEdit={() => setBriefOpen(true)} />
          </Disclosure>
          {sources.length > 0 ? (
            <div className="dossier-sources">
              <p className="eyebrow">Sources used</p>
              {sources.map((source) => (
                <Button
                  key={source.id}
                  size="small"
                  variant="quiet"
                  title={`Open ${source.name} in Plugins. Historical source receipts stay with this dossier.`}
                  onClick={() => {
                    const state = appStore.getState();
                    state.setWorkspace('plugins:installedOnly', true);
                    state.setWorkspace('plugins:selected', source.id);
                    state.setSettingsPane('plugins');
                    state.show('settings');
                  }}
                >
                  {source.name || source.id}
                </Button>
              ))}
            </div>
          ) : null}
        </aside>
      </div>
      <BriefSheet
        open={briefOpen}
        subject={subject}
        brief={answer.brief}
        requestedLens={requestedLens}
        onClose={() => setBriefOpen(false)}
        onFiled={refresh}
      />
      <RestartDialog open={restartAsked} subject={subject} busy={restarting} onCancel={() => setRestartAsked(false)} onConfirm={() => void confirmRestart()} />
      <ResearchInputsSheet
        open={sheet === 'inputs'}
        subject={subject}
        field={inputField}
        onClose={() => {
          setSheet(null);
          refresh();
        }}
      />
      <StatementsSheet
        open={sheet === 'statements'}
        subject={subject}
        onClose={() => {
          setSheet(null);
          refresh();
        }}
      />
      <MacroSheet
        open={sheet === 'macro'}
        subject={subject}
        onClose={() => {
          setSheet(null);
          refresh();
        }}
      />
      <ExportSheet open={sheet === 'export'} subject={subject} onClose={() => setSheet(null)} />
    </div>
  );
}

// The side column of "Stocks": actions, search and filter, the dossier rows
// with their menu, and the source availability footer.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useRef, useState } from 'react';
import { operations } from '../../ops/operations';
import type { Dossier } from '../../ops/schemas/research';
import { appStore, useAppStore } from '../../store/app-store';
import { useWorkspaceSlot } from '../../store/workspace-slot';
import { Button } from '../../ui/Button';
import { Disclosure } from '../../ui/Disclosure';
import { ColumnScroll } from '../../ui/layout';
import { LoadingRows } from '../../ui/placeholders';
import { Popover } from '../../ui/Popover';
import { SearchField } from '../../ui/SearchField';
import { Banner, Tag } from '../../ui/surfaces';
import { PROVIDER_CAPABILITY_KEY, RESEARCH_INPUTS_KEY, RESEARCH_LIST_KEY } from '../queries';
import { PositionCalculatorsSheet } from '../views/PositionCalculatorsSheet';
import { ResearchInputsSheet } from '../views/ResearchInputsSheet';
import { filterDossiers, isListFilter, LIST_FILTERS, rowBadge, rowFreshness, rowSummary, sourceSummary, type ListFilter } from './dossier-rows';

export const LIST_POLL_MS = 20_000;
export const INPUTS_POLL_MS = 30_000;
export const CAPABILITY_FRESH_MS = 300_000;

function DossierRow({ dossier, selected, running }: { dossier: Dossier; selected: boolean; running: boolean }) {
  const subject = dossier.subject ?? '';
  const anchor = useRef<HTMLLIElement>(null);
  const [menu, setMenu] = useState(false);
  const badge = rowBadge(dossier, running);
  const freshness = rowFreshness(dossier, running);
  const open = () => {
    appStore.getState().setWorkspace('research:selected', subject);
    appStore.getState().openResearchInRail(subject);
  };
  return (
    <li ref={anchor} className="dossier-row-item">
      <button
        type="button"
        className={selected ? 'dossier-row dossier-row-selected' : 'dossier-row'}
        aria-current={selected ? 'true' : undefined}
        aria-haspopup="dialog"
        aria-expanded={menu}
        onClick={open}
        onContextMenu={(event) => {
          event.preventDefault();
          setMenu(true);
        }}
        onKeyDown={(event) => {
          if ((event.shiftKey && event.key === 'F10') || event.key === 'ContextMenu') {
            event.preventDefault();
            setMenu(true);
          }
        }}
      >
        <span className="dossier-row-head">
          <span className="dossier-row-subject">{subject}</span>
          <span className="dossier-row-exchange">{dossier.exchange ?? ''}</span>
          <Tag tone={badge.tone} variant="outline">
            {badge.text}
          </Tag>
        </span>
        <span className="dossier-row-summary">{rowSummary(dossier)}</span>
        {freshness ? <span className={`dossier-row-freshness freshness-${freshness.tone}`}>{freshness.text}</span> : null}
      </button>
      <Popover open={menu} onClose={() => setMenu(false)} label={`Actions for ${subject}`} anchor={anchor} placement="below-start">
        <div className="row-menu">
          <Button
            variant="quiet"
            onClick={() => {
              setMenu(false);
              open();
            }}
          >
            Open dossier
          </Button>
          <Button
            variant="quiet"
            onClick={() => {
              setMenu(false);
              appStore.getState().askAbout(subject);
            }}
          >
            Ask about this
          </Button>
        </div>
      </Popover>
    </li>
  );
}

export function DossierList({ active, onNewResearch }: { active: boolean; onNewResearch: () => void }) {
  const queryClient = useQueryClient();
  const connected = useAppStore((state) => state.conn === 'connected');
  const openSubject = useAppStore((state) => state.researchOpenSubject);
  const running = useAppStore((state) => (state.activeRun?.kind === 'stock' ? state.activeRun.subject : null));
  const [query, setQuery] = useWorkspaceSlot('research:listQuery', '');
  const [storedFilter, setFilter] = useWorkspaceSlot<string>('research:filter', 'all');
  const [lastSelected] = useWorkspaceSlot<string | null>('research:selected', null);
  const filter: ListFilter = isListFilter(storedFilter) ? storedFilter : 'all';
  const [sheet, setSheet] = useState<'sizing' | 'inputs' | null>(null);
  const live = active && connected;

  const list = useQuery({
    queryKey: RESEARCH_LIST_KEY,
    queryFn: ({ signal }) => operations.researchList(signal),
    enabled: live,
    refetchInterval: live ? LIST_POLL_MS : false,
    retry: false,
  });
  const inputs = useQuery({
    queryKey: RESEARCH_INPUTS_KEY,
    queryFn: ({ signal }) => operations.researchInputs({}, signal),
    enabled: live,
    refetchInterval: live ? INPUTS_POLL_MS : false,
    retry: false,
  });
  const capability = useQuery({
    queryKey: PROVIDER_CAPABILITY_KEY,
    queryFn: () => operations.providerCapability(),
    enabled: live,
    staleTime: CAPABILITY_FRESH_MS,
    retry: false,
  });

  const pending = inputs.data?.inputs.length ?? 0;
  const rows = filterDossiers(list.data?.dossiers ?? [], query, filter);
  const selected = openSubject ?? lastSelected;
  const warnings = capability.data?.warnings;
  const summary = sourceSummary(warnings);

  return (
    <div className="dossier-list">
      <div className="dossier-list-actions">
        <Button variant="primary" icon="plus" title="Open a dossier for any listed company or ticker" onClick={onNewResearch}>
          New Research
        </Button>
        <Button title="Operator-driven position calculators — arithmetic, not advice" onClick={() => setSheet('sizing')}>
          Sizing
        </Button>
        <Button
          title="Data the providers cannot fetch — answer what you can"
          aria-label={pending > 0 ? `Research inputs, ${pending} pending` : 'Research inputs'}
          onClick={() => setSheet('inputs')}
        >
          {pending > 0 ? `Inputs (${pending})` : 'Inputs'}
        </Button>
      </div>
      <div className="dossier-list-filters">
        <SearchField label="Search dossiers" placeholder="Search dossiers" value={query} onChange={setQuery} />
        <label className="dossier-filter">
          <span>Filter</span>
          <select value={filter} onChange={(event) => setFilter(event.target.value)}>
            {LIST_FILTERS.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
        </label>
      </div>
      <ColumnScroll id="research-dossiers" active={active}>
        <section className="dossier-panel" aria-labelledby="stock-dossiers-title">
          <header className="dossier-panel-head">
            <div>
              <h2 id="stock-dossiers-title" className="section-title">
                Stock dossiers
              </h2>
              <p className="panel-subtitle">Computed research assessments</p>
            </div>
            <Tag>{`${rows.length} shown`}</Tag>
          </header>
          {list.isError ? (
            <Banner
              tone="warn"
              action={
                <Button size="small" disabled={!connected} onClick={() => void list.refetch()}>
                  Retry
                </Button>
              }
            >
              {(list.data ? 'Showing saved dossiers. ' : '') + (list.error instanceof Error ? list.error.message : String(list.error))}
            </Banner>
          ) : null}
          {list.isPending && connected ? (
            <LoadingRows rows={5} />
          ) : rows.length === 0 ? (
            <div className="dossier-empty">
              <p className="empty-title">No matching dossiers</p>
              <p className="empty-detail">Open New Research or select a holding in Portfolio.</p>
            </div>
          ) : (
            <ul className="dossier-rows">
              {rows.map((dossier) => (
                <DossierRow key={`${dossier.subject ?? ''}:${String(dossier.id)}`} dossier={dossier} selected={dossier.subject === selected} running={dossier.subject === running} />
              ))}
            </ul>
          )}
        </section>
        <footer className="dossier-list-footer">
          <Disclosure title="Source availability" summary={summary}>
            {warnings && warnings.length > 0 ? (
              <div>
                <p className="panel-subtitle">Some data sources will abstain</p>
                <ul className="source-warnings">
                  {warnings.map((warning, index) => (
                    <li key={index}>{warning}</li>
                  ))}
                </ul>
              </div>
            ) : (
              <p className="panel-subtitle">{summary}</p>
            )}
          </Disclosure>
        </footer>
      </ColumnScroll>
      <PositionCalculatorsSheet open={sheet === 'sizing'} onClose={() => setSheet(null)} />
      <ResearchInputsSheet
        open={sheet === 'inputs'}
        onClose={() => {
          setSheet(null);
          void queryClient.invalidateQueries({ queryKey: RESEARCH_INPUTS_KEY });
        }}
      />
    </div>
  );
}

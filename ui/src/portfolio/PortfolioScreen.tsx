// The Portfolio tab: the book per currency, the holdings ledger and the holding pane beside it.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Fragment, useId, useMemo, useState } from 'react';
import { operations } from '../ops/operations';
import { RESEARCH_LIST_KEY } from '../queries/keys';
import { appStore, useAppStore } from '../store/app-store';
import { useWorkspaceSlot } from '../store/workspace-slot';
import { ColumnScroll, SideColumnLayout } from '../ui/layout';
import { EmptySurface, LoadingRows } from '../ui/placeholders';
import { SearchField } from '../ui/SearchField';
import { SegmentedControl } from '../ui/SegmentedControl';
import { ActivityList } from './ActivityList';
import { BookBand } from './BookBand';
import { HoldingPane } from './HoldingPane';
import { ChartSheet } from './ChartSheet';
import { currentItem, itemFromIndex, itemFromRow, type ChartItem } from './chart/item';
import { IndexRibbon } from './IndexCards';
import { ImportSheet } from './ImportSheet';
import { KiteButton } from './KiteButton';
import type { IndexQuote } from '../ops/schemas/portfolio';
import { LedgerHead } from './LedgerHead';
import { LedgerRow } from './LedgerRow';
import { RowDrawer } from './RowDrawer';
import {
  columnHeaders,
  columnSet,
  densityFor,
  sortColumn,
  sortLabel,
  SORT_COLUMNS,
  currencySummaries,
  dossierStatus,
  holdingKey,
  marketOpen,
  provenance,
  quantityText,
  searchRows,
  sortRows,
  splitSections,
  DEFAULT_SORT,
  type DossierEntry,
  type Row,
  type Section,
  type SortState,
} from './model';
import { useOverview } from './queries';
import { MenuButton, type MenuItem } from '../ui/ActionMenu';
import { useLedgerWidth } from './useLedgerWidth';
import { useDossierShortcut } from './useDossierShortcut';
import './portfolio.css';

const message = (error: unknown): string => (error instanceof Error ? error.message : String(error));

export function PortfolioScreen({ active }: { active: boolean }) {
  const heading = useId();
  const connected = useAppStore((state) => state.conn === 'connected');
  const ready = useAppStore((state) => state.coreState === 'ready');
  const sideHidden = useAppStore((state) => state.hiddenSideColumns.includes('portfolio'));
  const [section, setSection] = useWorkspaceSlot<Section>('portfolio:tab', 'equities');
  const [query, setQuery] = useWorkspaceSlot<string>('portfolio:query', '');
  const [sort, setSort] = useWorkspaceSlot<SortState>('portfolio:sort', DEFAULT_SORT);
  const [compact, setCompact] = useWorkspaceSlot<boolean>('portfolio:compact', true);
  const zoom = useAppStore((state) => state.zoom);
  const queryClient = useQueryClient();
  const [ledgerRef, ledgerWidth] = useLedgerWidth<HTMLDivElement>();
  const [selected, setSelected] = useWorkspaceSlot<string | null>('portfolio:selected', null);
  const overview = useOverview(active && connected);
  const research = useQuery({
    queryKey: RESEARCH_LIST_KEY,
    queryFn: ({ signal }) => operations.researchList(signal),
    enabled: active && connected,
    retry: false,
  });
  const dossiers: DossierEntry[] | undefined = research.data?.dossiers;
  const [chartItem, setChartItem] = useState<ChartItem | null>(null);
  const [importing, setImporting] = useState(false);
  const [kiteError, setKiteError] = useState<string | null>(null);
  const openChart = (row: Row) => setChartItem(itemFromRow(row));
  const openIndex = (index: IndexQuote) => setChartItem(itemFromIndex(index));

  const nowMs = overview.dataUpdatedAt || Date.now();
  const holdings = (overview.data?.holdings ?? []) as Row[];
  const sections = useMemo(() => splitSections(holdings), [holdings]);
  const shownRows = section === 'cash' ? sections.cash : sections.equities;
  const visible = useMemo(() => sortRows(searchRows(shownRows, query), sort), [shownRows, query, sort]);
  const density = densityFor(ledgerWidth, zoom);
  const columns = columnSet(density);
  const stamp = provenance(shownRows, nowMs / 1000, marketOpen(nowMs));
  const openRow = [...visible, ...sections.unclassified].find((row) => holdingKey(row) === selected) ?? null;
  useDossierShortcut(active, openRow);
  const total = typeof overview.data?.count === 'number' ? overview.data.count : holdings.length;

  const toggle = (row: Row) => {
    const key = holdingKey(row);
    if (selected === key) {
      setSelected(null);
      return;
    }
    setSelected(key);
    const store = appStore.getState();
    store.setFocusSymbol(row.symbol);
    if (dossiers?.some((d) => d.subject === row.symbol)) store.setWorkspace('research:selected', row.symbol);
  };

  const failure = overview.error ? message(overview.error) : kiteError;
  const notice = failure !== null ? `${overview.data ? 'Showing saved prices. ' : ''}${failure}` : null;
  const waiting = !overview.data && !(connected && ready) ? (connected ? 'Preparing price sources…' : 'Waiting for the engine…') : null;
  const noun = section === 'cash' ? 'balances' : 'holdings';
  const trimmed = query.trim();

  let body;
  if (section === 'activity') {
    body = <ActivityList enabled={active && connected} />;
  } else if (!overview.data) {
    body = overview.error ? (
      <div className="portfolio-error">
        <p className="empty-title">Couldn't load portfolio data</p>
        <p>{message(overview.error)}</p>
        <button type="button" className="btn" onClick={() => void overview.refetch()}>
          Retry
        </button>
      </div>
    ) : (
      <div role="status" aria-label="Loading holdings">
        <LoadingRows rows={9} />
      </div>
    );
  } else if (total === 0) {
    body = (
      <EmptySurface
        title="No holdings yet"
        detail="Connect a broker (read-only) or import a CSV from Options to begin."
        action={
          <button type="button" className="btn btn-primary" onClick={() => {
              const store = appStore.getState();
              store.setSettingsPane('connections');
              store.show('settings');
            }}>
            Connect a broker
          </button>
        }
      />
    );
  } else if (shownRows.length === 0) {
    body =
      section === 'cash' ? (
        <EmptySurface title="No cash balances" detail="Connect Zerodha Kite to see your cash balances here." />
      ) : (
        <EmptySurface title="No equity holdings" detail="Connect Zerodha Kite, or import a CSV with an NSE/BSE exchange, to see live prices and charts here." />
      );
  } else {
    body = (
      <>
        <div
          className={compact ? 'holdings-ledger ledger-compact' : 'holdings-ledger'}
          role="group"
          aria-label="Holdings ledger"
          data-density={density}
          ref={ledgerRef}
        >
          <LedgerHead columns={columns} headers={columnHeaders(density, visible)} sort={sort} onSort={setSort} />
          {visible.map((row) => (
            <Fragment key={holdingKey(row)}>
              <LedgerRow row={row} columns={columns} open={holdingKey(row) === selected} onToggle={() => toggle(row)} onChart={openChart} nowMs={nowMs} />
              {sideHidden && holdingKey(row) === selected ? <RowDrawer row={row} dossier={dossierStatus(dossiers, row.symbol)} nowMs={nowMs} onChart={openChart} /> : null}
            </Fragment>
          ))}
          {visible.length === 0 && trimmed ? (
            <p className="ledger-nomatch">
              No holdings match “{trimmed}”{' '}
              <button type="button" className="btn" onClick={() => setQuery('')}>
                Clear search
              </button>
            </p>
          ) : null}
        </div>
        <p className="ledger-footer">
          <span>
            {trimmed
              ? `${visible.length} of ${shownRows.length} ${noun} match “${trimmed}”`
              : `${shownRows.length} holdings · ${stamp.priced} priced`}
          </span>{' '}
          <span>{openRow ? 'Ctrl+Enter opens the dossier for the open row.' : 'Select a row to open its detail.'}</span>
        </p>
      </>
    );
  }

  const indices = overview.data?.indices ?? [];
  const paneProps = { equities: sections.equities, indices, nowMs, onChart: openChart, onIndex: openIndex };

  const main = (
    <ColumnScroll id="tab-portfolio" active={active}>
      <main className="portfolio-screen" aria-labelledby={heading}>
        <h1 id={heading} className="visually-hidden">
          Portfolio
        </h1>
        {notice ? (
          <p className="band band-warn" role="alert">
            {notice}
          </p>
        ) : waiting ? (
          <p className="band band-muted">{waiting}</p>
        ) : null}
        {overview.data && section !== 'activity' && shownRows.length > 0 ? (
          <>
            <BookBand summaries={currencySummaries(shownRows)} provenance={stamp} equities={section === 'equities'} nowMs={nowMs} />
            <IndexRibbon indices={indices} nowMs={nowMs} onOpen={openIndex} />
          </>
        ) : null}
        <div className="portfolio-rail">
          <SegmentedControl<Section>
            label="Portfolio sections"
            value={section}
            onChange={setSection}
            options={[
              { value: 'equities', label: 'Equities', badge: String(sections.equities.length) },
              { value: 'cash', label: 'Cash', badge: String(sections.cash.length) },
              { value: 'activity', label: 'Activity' },
            ]}
          />
          {section !== 'activity' ? <SearchField label="Search holdings" placeholder="Search holdings" value={query} onChange={setQuery} /> : null}
          {section !== 'activity' ? (
            <MenuButton
              label={sortLabel(sort)}
              menuLabel="Sort holdings"
              items={[
                ...SORT_COLUMNS.map((column): MenuItem => ({
                  kind: 'check',
                  title: column.title,
                  checked: column.id === sort.id,
                  onSelect: () => setSort({ id: column.id, order: sort.order }),
                })),
                { kind: 'rule', id: 'order' },
                { kind: 'check', title: 'Ascending', checked: sort.order === 'forward', onSelect: () => setSort({ id: sort.id, order: 'forward' }) },
                { kind: 'check', title: 'Descending', checked: sort.order === 'reverse', onSelect: () => setSort({ id: sort.id, order: 'reverse' }) },
              ]}
            >
              {sortColumn(sort.id).title}
            </MenuButton>
          ) : null}
          {section !== 'activity' ? <KiteButton active={active} onResult={setKiteError} /> : null}
          <MenuButton
            label="Portfolio options"
            menuLabel="Portfolio options"
            items={[
              {
                kind: 'item',
                title: 'Refresh',
                disabled: overview.isFetching || !connected,
                onSelect: () => void queryClient.invalidateQueries({ queryKey: ['portfolio'] }),
              },
              { kind: 'item', title: 'Import CSV…', onSelect: () => setImporting(true) },
              {
                kind: 'item',
                title: 'Connect a broker…',
                onSelect: () => {
                  const store = appStore.getState();
                  store.setSettingsPane('connections');
                  store.show('settings');
                },
              },
              { kind: 'rule', id: 'view' },
              { kind: 'check', title: 'Comfortable rows', checked: !compact, onSelect: () => setCompact(!compact) },
            ]}
          >
            Options
          </MenuButton>
        </div>
        {body}
        {section !== 'activity' && sections.unclassified.length > 0 ? (
          <details className="unclassified">
            <summary>
              UNCLASSIFIED HOLDINGS <span className="tag">{sections.unclassified.length}</span>
            </summary>
            <ul>
              {sections.unclassified.map((row) => (
                <li key={holdingKey(row)}>
                  <span>{row.symbol}</span> <span>{row.chart_reason || 'Classification unavailable'}</span> <span>{quantityText(row.qty)}</span>
                </li>
              ))}
            </ul>
          </details>
        ) : null}
        {section !== 'activity' && holdings.length > 0 ? (
          <p className="portfolio-footnote">Prices retain their source timestamps. Computed research is not personal investment advice.</p>
        ) : null}
        <ImportSheet open={importing} onClose={() => setImporting(false)} />
        <ChartSheet item={chartItem ? currentItem(chartItem, holdings, overview.data?.indices ?? []) : null} onClose={() => setChartItem(null)} />
      </main>
    </ColumnScroll>
  );

  return (
    <SideColumnLayout
      tab="portfolio"
      edge="trailing"
      width={380}
      label="Holding"
      sideAllowed={Boolean(overview.data) && section !== 'activity'}
      side={<HoldingPane {...paneProps} row={openRow} dossier={openRow ? dossierStatus(dossiers, openRow.symbol) : 'none yet'} active={active && !sideHidden} />}
      main={main}
    />
  );
}

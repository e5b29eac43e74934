// "New research": pick a listing (a held equity, or a search result) and open
// its dossier. Nothing runs until Start.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useId, useRef, useState } from 'react';
import { operations } from '../../ops/operations';
import { PORTFOLIO_OVERVIEW_KEY } from '../../queries/keys';
import { appStore, useAppStore } from '../../store/app-store';
import { Button } from '../../ui/Button';
import { isComposing } from '../../ui/composition';
import { Icon } from '../../ui/Icon';
import { SheetDialog } from '../../ui/SheetDialog';
import { Spinner } from '../../ui/Spinner';
import { Banner } from '../../ui/surfaces';
import { openDossierFlow } from '../flow/open-dossier-flow';
import { heldRows, keptActive, MIN_SEARCH_LENGTH, resultRows, SEARCH_DELAY_MS, SEARCH_UNREACHABLE, type PickerRow } from './picker-rows';


interface SearchState {
  query: string;
  rows: PickerRow[];
  problem: string | null;
  done: boolean;
}

const message = (error: unknown): string => (error instanceof Error ? error.message : String(error));

export function NewResearchPicker({ open, onClose }: { open: boolean; onClose: () => void }) {
  const queryClient = useQueryClient();
  const connected = useAppStore((state) => state.conn === 'connected');
  const [text, setText] = useState('');
  const [search, setSearch] = useState<SearchState | null>(null);
  const [searching, setSearching] = useState(false);
  const [activeId, setActiveId] = useState<string | null>(null);
  const [opening, setOpening] = useState<string | null>(null);
  const [warning, setWarning] = useState<string | null>(null);
  const sequence = useRef(0);
  const field = useRef<HTMLInputElement>(null);
  const listId = useId();

  // The sheet takes the focus as it opens; the search field takes it from there.
  useEffect(() => {
    if (!open) return undefined;
    const timer = setTimeout(() => field.current?.focus(), 0);
    return () => clearTimeout(timer);
  }, [open]);

  const overview = useQuery({
    queryKey: PORTFOLIO_OVERVIEW_KEY,
    queryFn: ({ signal }) => operations.portfolioOverview(signal),
    enabled: open && connected,
    staleTime: 120_000,
    retry: false,
  });

  const trimmed = text.trim();
  const searchMode = trimmed.length >= MIN_SEARCH_LENGTH;

  // A search 300 ms after the last keystroke; answers to older keystrokes are dropped.
  useEffect(() => {
    const ticket = ++sequence.current;
    if (!open || !searchMode) {
      setSearching(false);
      return undefined;
    }
    const timer = setTimeout(() => {
      setSearching(true);
      operations.searchSymbols(trimmed).then(
        (answer) => {
          if (ticket !== sequence.current) return;
          setSearching(false);
          setSearch({
            query: trimmed,
            rows: resultRows(answer),
            problem: answer.ok === true ? null : (answer.detail ?? SEARCH_UNREACHABLE),
            done: true,
          });
        },
        (error: unknown) => {
          if (ticket !== sequence.current) return;
          setSearching(false);
          setSearch({ query: trimmed, rows: [], problem: message(error), done: true });
        },
      );
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [open, searchMode, trimmed]);

  const rows = searchMode ? (search?.rows ?? []) : heldRows(overview.data);
  const current = keptActive(rows, activeId);
  const problem = searchMode ? (search?.problem ?? null) : null;
  const finishedEmpty = searchMode && search?.done === true && search.query === trimmed && rows.length === 0 && !searching;

  const reset = () => {
    sequence.current += 1;
    setText('');
    setSearch(null);
    setActiveId(null);
    setSearching(false);
  };
  const close = () => {
    reset();
    onClose();
  };

  const openRow = async (symbol: string, exchange: string) => {
    if (opening !== null) return;
    setOpening(`${symbol}|${exchange}`);
    try {
      const opened = await openDossierFlow(queryClient, symbol.toUpperCase(), exchange === '' ? undefined : exchange);
      if (opened.warning !== '') setWarning(opened.warning);
      else close();
    } catch (error) {
      // The failure goes to the shell's banner, which the picker's backdrop would cover.
      close();
      appStore.getState().setError(message(error));
    } finally {
      setOpening(null);
    }
  };

  const move = (step: number) => {
    if (rows.length === 0) return;
    const index = Math.max(0, rows.findIndex((row) => row.id === current));
    const next = rows[Math.min(rows.length - 1, Math.max(0, index + step))];
    if (next) setActiveId(next.id);
  };

  const optionId = (id: string) => `${listId}-${id.replace(/[^A-Za-z0-9_-]/g, '_')}`;

  return (
    <SheetDialog open={open} onClose={close} title="New research" width={700}>
      <p className="picker-lede">
        Pick the listing — the exchange is filed with the symbol, so price, position and valuation all find it. Opening is free; nothing runs
        until you press Start.
      </p>
      <div className="search-field picker-search">
        <Icon name="search" size={13} />
        <input
          type="text"
          role="combobox"
          aria-label="Search listings"
          aria-expanded={rows.length > 0}
          aria-controls={listId}
          aria-autocomplete="list"
          aria-activedescendant={current ? optionId(current) : undefined}
          placeholder="Company or ticker — for example, Reliance"
          value={text}
          ref={field}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
              event.preventDefault();
              move(event.key === 'ArrowDown' ? 1 : -1);
            } else if (event.key === 'Enter' && !isComposing(event.nativeEvent)) {
              event.preventDefault();
              const row = rows.find((candidate) => candidate.id === current) ?? rows[0];
              if (row) void openRow(row.symbol, row.exchange);
            }
          }}
        />
        {searching ? (
          <Spinner size="mini" label="Searching" />
        ) : text !== '' ? (
          <button type="button" className="search-clear" aria-label="Clear search" onClick={reset}>
            <Icon name="x" size={12} />
          </button>
        ) : null}
      </div>
      {!searchMode && rows.length > 0 ? <h3 className="picker-heading">Holdings you own</h3> : null}
      <div id={listId} role="listbox" aria-label={searchMode ? 'Listings' : 'Holdings you own'} className="picker-rows">
        {rows.map((row) => {
          const busy = opening === `${row.symbol}|${row.exchange}`;
          return (
            <div
              key={row.id}
              id={optionId(row.id)}
              role="option"
              aria-selected={row.id === current}
              aria-disabled={opening !== null}
              className={row.id === current ? 'picker-row picker-row-active' : 'picker-row'}
              onPointerEnter={() => setActiveId(row.id)}
              onClick={() => void openRow(row.symbol, row.exchange)}
            >
              {/* Read as "INFY on NSE, Infosys Ltd": the joining words are for the ear only. */}
              <span className="picker-symbol">{row.symbol}</span>
              <span className="picker-spoken"> on </span>
              <span className="picker-exchange">{row.exchange}</span>
              <span className="picker-spoken">, </span>
              <span className="picker-detail">{row.detail}</span>
              {busy ? <Spinner size="mini" label="Opening" /> : null}
            </div>
          );
        })}
      </div>
      {!searchMode && rows.length === 0 ? (
        <div className="picker-empty">
          <p className="empty-title">Search a listing</p>
          <p className="empty-detail">
            Type a company or ticker. Suggestions come from Yahoo Finance and carry the exchange, so the dossier opens against the symbol your
            providers can actually price.
          </p>
        </div>
      ) : null}
      {finishedEmpty ? (
        <div className="picker-empty">
          <p className="empty-title">{`No listing matched “${trimmed}”.`}</p>
          <p className="empty-detail">
            Try the company's full name. A subject can also legitimately price nowhere — an unlisted, pre-IPO or delisted company — in which case
            open it as typed and expect the price-dependent stages to report unknown.
          </p>
          <Button disabled={opening !== null} onClick={() => void openRow(trimmed.toUpperCase(), '')}>
            {`Open “${trimmed.toUpperCase()}” as typed`}
          </Button>
        </div>
      ) : null}
      <div className="picker-footer">
        {problem ? (
          <p role="alert" className="picker-problem">
            {problem}
          </p>
        ) : trimmed !== '' ? (
          <p className="picker-hint">↑↓ to move · ↩ to open</p>
        ) : (
          <span />
        )}
        <Button onClick={close}>Cancel</Button>
      </div>
      <SheetDialog
        open={warning !== null}
        onClose={() => {
          setWarning(null);
          close();
        }}
        title="Subject warning"
      >
        <Banner tone="warn">{warning}</Banner>
        <div className="sheet-actions">
          <Button
            variant="primary"
            onClick={() => {
              setWarning(null);
              close();
            }}
          >
            Acknowledge
          </Button>
        </div>
      </SheetDialog>
    </SheetDialog>
  );
}

// "Add a broker": a debounced search of the broker directory, paged by cursor.
import { useQuery } from '@tanstack/react-query';
import { useEffect, useId, useState, type KeyboardEvent } from 'react';
import { errorText } from '../../bridge/error-text';
import { brokers } from '../../ops/broker-wrapper';
import type { BrokerProfile } from '../../ops/schemas/brokers';
import { Button } from '../../ui/Button';
import { SearchField } from '../../ui/SearchField';
import { SheetDialog } from '../../ui/SheetDialog';
import { Spinner } from '../../ui/Spinner';
import { PaneNote } from '../blocks/SettingsCard';
import { brokerAvailability, previousCursor } from './brokers';
import { BROKER_SEARCH_KEY } from '../../holdings/keys';

export const SEARCH_DEBOUNCE_MS = 200;

/** Up and down arrows move between the search field and the results. */
function moveAmongResults(event: KeyboardEvent<HTMLDivElement>) {
  if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
  const stops = [...event.currentTarget.querySelectorAll<HTMLElement>('input[type="search"], .broker-result-button')];
  const index = stops.indexOf(document.activeElement as HTMLElement);
  if (index < 0) return;
  const next = stops[event.key === 'ArrowDown' ? Math.min(stops.length - 1, index + 1) : Math.max(0, index - 1)];
  event.preventDefault();
  next?.focus();
}

export function BrokerSearchDialog({ open, onClose, onChoose }: { open: boolean; onClose: () => void; onChoose: (broker: BrokerProfile) => void }) {
  const [typed, setTyped] = useState('');
  const [query, setQuery] = useState('');
  const [cursor, setCursor] = useState(0);
  const [directory, setDirectory] = useState(false);
  const idPrefix = useId();

  useEffect(() => {
    const timer = setTimeout(() => {
      setQuery(typed);
      setCursor(0);
    }, SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [typed]);

  const search = useQuery({
    queryKey: [...BROKER_SEARCH_KEY, query, cursor, directory],
    queryFn: ({ signal }) => brokers.search({ q: query, cursor, includeRegistrations: directory }, signal),
    enabled: open,
    retry: false,
  });
  const fetching = search.isFetching;
  const found = search.data?.brokers ?? [];
  const nextCursor = search.data?.next_cursor ?? null;

  return (
    <SheetDialog open={open} onClose={onClose} title="Add a broker" width={520}>
      <div className="broker-search" onKeyDown={moveAmongResults}>
        <SearchField label="Search brokers" placeholder="Search by broker, legal name or registration ID" value={typed} onChange={setTyped} />
        <label className="check-line">
          <input
            type="checkbox"
            checked={directory}
            onChange={(event) => {
              setDirectory(event.target.checked);
              setCursor(0);
            }}
          />
          {' Include the full registration directory'}
        </label>
        {directory ? (
          <p className="settings-card-note">
            4,292 registration IDs from SEBI's 4 September 2026 snapshot. Registration does not establish current retail operation or API access.
          </p>
        ) : null}
        {search.isError ? <PaneNote note={{ text: errorText(search.error), ok: false }} /> : null}
        <div className="broker-results">
          {found.map((broker) => (
            // The availability stays outside the button, so its visible words are all in its name.
            <div key={broker.broker_id} className="broker-result">
              <button type="button" className="broker-result-button" aria-label={`Add ${broker.display_name}`} aria-describedby={`${idPrefix}-${broker.broker_id}`} onClick={() => onChoose(broker)}>
                {broker.display_name}
              </button>
              <span id={`${idPrefix}-${broker.broker_id}`} className="settings-line-detail">
                {brokerAvailability(broker)}
              </span>
            </div>
          ))}
          {fetching ? (
            <p className="settings-line" role="status">
              <Spinner size="mini" />
              <span>Searching brokers</span>
            </p>
          ) : null}
          {!fetching && search.data && found.length === 0 ? <p className="muted">No brokers match this search.</p> : null}
        </div>
        <div className="sheet-actions broker-search-foot">
          <span className="muted broker-total">{`${search.data?.total ?? 0} matches`}</span>
          <Button disabled={cursor === 0 || fetching} onClick={() => setCursor(previousCursor(cursor))}>
            Previous
          </Button>
          <Button disabled={nextCursor === null || fetching} onClick={() => nextCursor !== null && setCursor(nextCursor)}>
            Next
          </Button>
          <Button variant="primary" onClick={onClose}>
            Done
          </Button>
        </div>
      </div>
    </SheetDialog>
  );
}

// The IPO side column: finding an offering (discovery search), the exchange's
// current issues and the saved research list. Every record is read through
// the tolerant readers and shown as text only.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { operations } from '../../ops/operations';
import { appStore, useAppStore } from '../../store/app-store';
import { useWorkspaceSlot } from '../../store/workspace-slot';
import { Button, IconButton } from '../../ui/Button';
import { ExternalLink } from '../../ui/ExternalLink';
import { Icon } from '../../ui/Icon';
import { ColumnScroll } from '../../ui/layout';
import { Skeleton } from '../../ui/placeholders';
import { SearchField } from '../../ui/SearchField';
import './ipo.css';
import { Tag } from '../../ui/surfaces';
import { candidatePayload, normaliseCandidate, savedOfferings, type IpoCandidate } from './candidates';
import { metaLine, scheduleLine } from './display';
import { officialLink } from './official-links';
import { isRecord, readText } from './readers';
import { currentSubtitle, discoveryRefusal, IPO_CURRENT_FRESH_MS, IPO_CURRENT_KEY, IPO_LIST_KEY, openedOffering } from './side-texts';

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

function candidatesOf(answer: { candidates?: unknown } | undefined): IpoCandidate[] {
  const list = answer?.candidates;
  return Array.isArray(list) ? list.filter(isRecord).map(normaliseCandidate) : [];
}

function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.map((v) => (typeof v === 'string' ? v : JSON.stringify(v))) : [];
}

/** The declined sources by name: a text as it is, a record by its source or name. */
function declinedNames(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value
    .map((v) => (typeof v === 'string' ? v : isRecord(v) ? readText(v, ['source', 'name'], true) : null))
    .filter((name): name is string => name !== null);
}

function SkeletonRows({ label }: { label: string }) {
  return (
    <div className="loading-rows" role="status" aria-label={label}>
      {[0, 1, 2].map((i) => (
        <Skeleton key={i} height={36} />
      ))}
    </div>
  );
}

function CandidateRow({ candidate, opening, onOpen }: { candidate: IpoCandidate; opening: boolean; onOpen: () => void }) {
  const link = officialLink(candidate.officialSourceUrl);
  const meta = metaLine(candidate);
  return (
    <li className="ipo-candidate">
      <div className="ipo-candidate-head">
        {candidate.symbol ? <span className="ipo-symbol">{candidate.symbol}</span> : null}
        <span className="ipo-name">{candidate.name}</span>
        <Tag tone={candidate.officiallyVerified ? 'ok' : 'warn'} variant="outline">
          {candidate.officiallyVerified ? 'Official record' : 'Unverified'}
        </Tag>
      </div>
      {meta ? <p className="ipo-meta">{meta}</p> : null}
      {candidate.priceBand ? <p className="ipo-meta">{candidate.priceBand}</p> : null}
      <p className="ipo-meta">{scheduleLine(candidate)}</p>
      {candidate.cin ? <p className="ipo-meta">{`CIN ${candidate.cin}`}</p> : null}
      {candidate.matchReasons.length > 0 ? <p className="ipo-meta">{candidate.matchReasons.join(' · ')}</p> : null}
      <div className="ipo-candidate-actions">
        {link ? <ExternalLink url={link}>Official record</ExternalLink> : null}
        <Button size="small" disabled={opening} onClick={onOpen}>
          Open
        </Button>
      </div>
    </li>
  );
}

function Notice({ text }: { text: string }) {
  return (
    <div className="banner banner-warn" role="alert">
      <Icon name="triangle-alert" size={14} filled />
      <div className="banner-text">{text}</div>
    </div>
  );
}

export interface IpoSideProps {
  active: boolean;
}

export function IpoSide({ active }: IpoSideProps) {
  const queryClient = useQueryClient();
  const connected = useAppStore((state) => state.conn === 'connected');
  const live = active && connected;
  const [query, setQuery] = useWorkspaceSlot('ipo:query', '');
  const [results, setResults] = useState<{ candidates: IpoCandidate[]; warnings: string[]; declined: string[]; asOf: string | null } | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [discovering, setDiscovering] = useState(false);
  const [opening, setOpening] = useState(false);

  const current = useQuery({
    queryKey: IPO_CURRENT_KEY,
    queryFn: () => operations.ipoCurrent(),
    enabled: live,
    staleTime: IPO_CURRENT_FRESH_MS,
    retry: false,
  });
  const saved = useQuery({ queryKey: IPO_LIST_KEY, queryFn: () => operations.ipoList(), enabled: live, retry: false });

  const discover = async () => {
    const text = query.trim();
    if (text === '' || discovering) return;
    setNotice(null);
    setDiscovering(true);
    try {
      const answer = (await operations.discoverIPO(text)) as Record<string, unknown>;
      const refusal = discoveryRefusal(answer);
      if (refusal !== null) setNotice(refusal);
      setResults({
        candidates: candidatesOf(answer),
        warnings: textList(answer['warnings']),
        declined: declinedNames(answer['sources_declined']),
        asOf: typeof answer['registry_as_of'] === 'string' ? answer['registry_as_of'] : null,
      });
    } catch (error) {
      setResults(null);
      setNotice(errorText(error));
    } finally {
      setDiscovering(false);
    }
  };

  const open = async (candidate: IpoCandidate) => {
    setNotice(null);
    setOpening(true);
    try {
      const answer = (await operations.openIPO(candidate.name, candidatePayload(candidate))) as Record<string, unknown>;
      const opened = openedOffering(answer);
      if ('id' in opened) {
        appStore.getState().openIPO(opened.id);
        void queryClient.invalidateQueries({ queryKey: IPO_LIST_KEY });
      } else setNotice(opened.notice);
    } catch (error) {
      setNotice(errorText(error));
    } finally {
      setOpening(false);
    }
  };

  const currentCandidates = candidatesOf(current.data);
  const currentWarnings = textList(current.data?.warnings);
  const subtitle = currentSubtitle(current.data?.registry_as_of);
  const savedRows = savedOfferings(saved.data?.offerings);

  return (
    <ColumnScroll id="research-ipos" active={active}>
      <section className="dossier-panel ipo-find" aria-labelledby="ipo-find-title">
        <h2 id="ipo-find-title" className="section-title">
          Find an IPO
        </h2>
        <p className="panel-subtitle">
          Search current public issues and saved records. Open a result, then Run Analysis to verify its terms against official sources.
        </p>
        <div className="ipo-search">
          <SearchField
            label="Search IPOs"
            placeholder="Issuer or IPO name"
            value={query}
            onChange={(value) => {
              setQuery(value);
              if (value === '') setResults(null);
            }}
            onSubmit={() => void discover()}
          />
          <Button variant="primary" busy={discovering} busyLabel="Searching" disabled={query.trim() === '' || discovering} onClick={() => void discover()}>
            Discover
          </Button>
        </div>
        {notice ? <Notice text={notice} /> : null}
        {discovering ? (
          <SkeletonRows label="Checking the local IPO research registry" />
        ) : results ? (
          <div className="ipo-results">
            <h3 className="section-title">{results.candidates.length === 0 ? 'No verified match' : 'Discovery results'}</h3>
            {results.asOf ? <p className="panel-subtitle">{`Registry as of ${results.asOf}`}</p> : null}
            {results.candidates.length === 0 ? (
              <p className="empty-detail">Try the issuer&apos;s full legal name. No IPO was created from an ambiguous or empty result.</p>
            ) : (
              <ul className="ipo-candidates">
                {results.candidates.map((c) => (
                  <CandidateRow key={c.id} candidate={c} opening={opening} onOpen={() => void open(c)} />
                ))}
              </ul>
            )}
            {results.warnings.map((w, i) => (
              <p key={i} className="ipo-warning">
                {w}
              </p>
            ))}
            {results.declined.length > 0 ? <p className="ipo-warning">{`Unavailable sources: ${results.declined.join(', ')}`}</p> : null}
          </div>
        ) : null}
      </section>

      <section className="dossier-panel" aria-labelledby="ipo-current-title">
        <header className="dossier-panel-head">
          <div>
            <h2 id="ipo-current-title" className="section-title">
              Current IPOs
            </h2>
            {subtitle ? <p className="panel-subtitle">{subtitle}</p> : null}
          </div>
          <IconButton
            label="Refresh current IPOs"
            help="Re-read the exchange's current public issues"
            icon="refresh"
            busy={current.isFetching}
            busyLabel="Reading"
            disabled={!connected}
            onClick={() => void current.refetch()}
          />
        </header>
        {current.isError ? <Notice text={errorText(current.error)} /> : null}
        {currentWarnings.map((w, i) => (
          <p key={i} className="ipo-warning">
            {w}
          </p>
        ))}
        {current.isPending && live ? (
          <SkeletonRows label="Reading current public issues" />
        ) : currentCandidates.length > 0 ? (
          <ul className="ipo-candidates">
            {currentCandidates.map((c) => (
              <CandidateRow key={c.id} candidate={c} opening={opening} onOpen={() => void open(c)} />
            ))}
          </ul>
        ) : current.isSuccess && currentWarnings.length === 0 ? (
          <p className="empty-detail">No issue is open or announced right now. Closed issues are never listed here.</p>
        ) : null}
      </section>

      <section className="dossier-panel" aria-labelledby="ipo-saved-title">
        <header className="dossier-panel-head">
          <h2 id="ipo-saved-title" className="section-title">
            Saved IPO research
          </h2>
          <IconButton
            label="Refresh saved IPO research"
            help="Refresh saved IPO list"
            icon="refresh"
            busy={saved.isFetching}
            busyLabel="Refreshing"
            disabled={!connected}
            onClick={() => void saved.refetch()}
          />
        </header>
        {saved.isError ? <Notice text={errorText(saved.error)} /> : null}
        {saved.isPending && live ? (
          <SkeletonRows label="Loading IPO dossiers" />
        ) : savedRows.length === 0 ? (
          <div className="dossier-empty">
            <p className="empty-title">No saved IPOs</p>
            <p className="empty-detail">Search for an announced or filed issue above. Opening a verified candidate creates its IPO workspace.</p>
          </div>
        ) : (
          <ul className="dossier-rows">
            {savedRows.map((o) => (
              <li key={o.id}>
                <button type="button" className="dossier-row" onClick={() => appStore.getState().openIPO(o.id)}>
                  <span className="dossier-row-subject">{o.name}</span>
                  <span className="dossier-row-summary">{metaLine(o)}</span>
                  <span className="dossier-row-summary">{scheduleLine(o)}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
    </ColumnScroll>
  );
}

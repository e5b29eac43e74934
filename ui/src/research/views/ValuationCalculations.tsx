// "Core valuation": the valuation blocks the core computed over stored
// statements, read-only here.
import './position.css';
import { useQuery } from '@tanstack/react-query';
import { operations } from '../../ops/operations';
import { useAppStore } from '../../store/app-store';
import { Button } from '../../ui/Button';
import { Skeleton } from '../../ui/placeholders';
import { Banner, Tag } from '../../ui/surfaces';
import { NO_BLOCKS_TEXT, researchValuationKey, VALUATION_FOOT, VALUATION_FRESH_MS, valuationAlert, valuationBlocks } from './valuation-view';

export interface ValuationCalculationsProps {
  subject: string;
}

const message = (error: unknown): string => (error instanceof Error ? error.message : String(error));

export function ValuationCalculations({ subject }: ValuationCalculationsProps) {
  const connected = useAppStore((state) => state.conn === 'connected');
  const valuation = useQuery({
    queryKey: researchValuationKey(subject),
    queryFn: () => operations.researchValuation(subject),
    enabled: connected,
    staleTime: VALUATION_FRESH_MS,
    retry: false,
  });
  const answer = valuation.data;

  let body;
  if (answer?.ok) {
    const blocks = valuationBlocks(answer.screens);
    body = (
      <>
        {blocks.length === 0 ? (
          <p className="valuation-empty">{NO_BLOCKS_TEXT}</p>
        ) : (
          <ul className="valuation-blocks" aria-label="Valuation blocks">
            {blocks.map((block) => (
              <li key={block.key} className="valuation-block">
                <span className="valuation-block-name">{block.name}</span>
                {block.figure !== null ? <span className="valuation-block-value">{block.figure}</span> : null}
                {block.reason !== null ? <span className="valuation-block-reason">{block.reason}</span> : null}
                {block.needs !== null ? <span className="valuation-block-needs">{block.needs}</span> : null}
              </li>
            ))}
          </ul>
        )}
        <p className="valuation-foot">{VALUATION_FOOT}</p>
      </>
    );
  } else if (connected && valuation.isLoading) {
    body = (
      <div className="loading-rows" role="status" aria-label="Fetching valuation blocks">
        <Skeleton height={28} />
        <Skeleton height={28} />
        <Skeleton height={28} />
      </div>
    );
  } else {
    body = (
      <Banner
        tone="bad"
        action={
          <Button size="small" disabled={!connected} onClick={() => void valuation.refetch()}>
            Retry
          </Button>
        }
      >
        {valuationAlert({ connected, answer, failure: valuation.isError ? message(valuation.error) : null })}
      </Banner>
    );
  }

  return (
    <section className="valuation" aria-label="Core valuation">
      <div className="valuation-head">
        <h3 className="section-title">Core valuation</h3>
        <Tag>computed by the core</Tag>
      </div>
      {body}
    </section>
  );
}

// When earlier imports left several manual books: choose the one to keep.
// A choice belongs to the review revision it was made at.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { errorText } from '../bridge/error-text';
import { formatDateTime, formatRelativeAge } from '../format/time';
import { operations } from '../ops/operations';
import { PORTFOLIO_KEY } from '../queries/keys';
import { useAppStore } from '../store/app-store';
import { Button } from '../ui/Button';
import { Disclosure } from '../ui/Disclosure';
import { choiceFor, type BookChoice } from './holdings-file';
import { MANUAL_REVIEW_KEY, markStale } from './keys';

export function useManualReview(scope: string) {
  const connected = useAppStore((state) => state.conn === 'connected');
  return useQuery({ queryKey: [...MANUAL_REVIEW_KEY, scope], queryFn: () => operations.manualBookReview(), enabled: connected, retry: false });
}

export function ManualBookReview({ review }: { review: ReturnType<typeof useManualReview> }) {
  const client = useQueryClient();
  const [choice, setChoice] = useState<BookChoice | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  if (review.isError) {
    return (
      <p className="settings-line">
        <span>{'Could not check the saved manual books. '}</span>
        <Button size="small" onClick={() => void review.refetch()}>
          Retry
        </Button>
      </p>
    );
  }
  if (!review.data) return review.isLoading ? <p className="muted settings-text">Checking saved manual books…</p> : null;
  const state = review.data;
  if (!state.required) return null;
  const chosen = choiceFor(choice, state.revision);

  const keep = async () => {
    if (chosen === null) return;
    setBusy(true);
    setError(null);
    try {
      const answer = await operations.manualBookReconcile(chosen, state.revision);
      if (answer.ok === false) throw new Error(answer.detail || 'The books could not be reconciled.');
      setChoice(null);
      markStale(client, PORTFOLIO_KEY);
    } catch (failure) {
      setError(errorText(failure) || 'The books could not be reconciled.');
      void review.refetch();
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="manual-review" aria-label="Review manual books">
      <h3 className="connect-title">Choose the manual book to keep</h3>
      <p className="settings-text muted">
        Previous imports used different account names. Select one snapshot; quantities will not be added together. Other snapshots are archived locally and their transaction history is retained. Future imports replace the selected book.
      </p>
      <fieldset className="book-choices" disabled={busy}>
        <legend>Saved snapshots</legend>
        {state.books.map((book) => {
          const count = book.holdings.length;
          const when = book.last_sync_ts !== undefined ? ` · ${formatDateTime(book.last_sync_ts)} (${formatRelativeAge(book.last_sync_ts)})` : '';
          return (
            <div key={book.id} className="book-choice">
              <label className="check-line">
                <input type="radio" name="manual-book" checked={chosen === book.id} onChange={() => setChoice({ id: book.id, revision: state.revision })} />
                {`${book.label} · ${count} ${count === 1 ? 'holding' : 'holdings'}${when}`}
              </label>
              <Disclosure title={`Review ${book.label} holdings`}>
                <table className="privacy-table">
                  <thead>
                    <tr>
                      <th scope="col">Holding</th>
                      <th scope="col">Exchange</th>
                      <th scope="col">Quantity</th>
                      <th scope="col">Average cost</th>
                      <th scope="col">Currency</th>
                    </tr>
                  </thead>
                  <tbody>
                    {book.holdings.map((holding, index) => (
                      <tr key={`${holding.symbol}-${index}`}>
                        <td>{holding.symbol}</td>
                        <td>{holding.exchange}</td>
                        <td>{holding.qty}</td>
                        <td>{holding.avg_cost === undefined ? '—' : holding.avg_cost}</td>
                        <td>{holding.currency}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </Disclosure>
            </div>
          );
        })}
      </fieldset>
      {error !== null ? (
        <p className="pane-note pane-note-bad" role="alert">
          {error}
        </p>
      ) : null}
      <div className="settings-actions">
        <Button variant="primary" disabled={busy || chosen === null} onClick={() => void keep()}>
          Keep selected book
        </Button>
      </div>
    </section>
  );
}

// The launching screen.
import { useEntryFocus } from './entry-focus';
import { Spinner } from './Spinner';

export const OPENING_TEXT = 'Opening Corvane…';

export function LaunchingScreen() {
  const heading = useEntryFocus<HTMLHeadingElement>();
  return (
    <main className="launching" aria-label="Launching">
      <Spinner size="large" label={OPENING_TEXT} />
      <h1 className="launching-text" tabIndex={-1} ref={heading}>
        {OPENING_TEXT}
      </h1>
    </main>
  );
}

// The launching screen, and the tray page until its own screen arrives.
import { Spinner } from '../ui/Spinner';

export const OPENING_TEXT = 'Opening Corvane…';

export function LaunchingScreen() {
  return (
    <main className="launching" aria-label="Launching">
      <Spinner size="large" label={OPENING_TEXT} />
      <p className="launching-text">{OPENING_TEXT}</p>
    </main>
  );
}

export function TrayPlaceholder() {
  return (
    <main className="tray-page" aria-label="Corvane tray">
      <p>Corvane</p>
    </main>
  );
}

// What each phase shows until its own screens arrive: the launching screen is
// final; the others are plain placeholders that name where the user is.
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

function Placeholder({ label, text }: { label: string; text: string }) {
  return (
    <main className="placeholder" aria-label={label}>
      <h1 className="placeholder-title">{text}</h1>
    </main>
  );
}

export const SignInPlaceholder = () => <Placeholder label="Sign in" text="Sign in to Corvane" />;
export const SetupPlaceholder = () => <Placeholder label="Model setup" text="Choose a language model" />;
export const OnboardingPlaceholder = () => (
  <div className="onboarding-column">
    <Placeholder label="Research profile" text="Your research profile" />
  </div>
);
export const ShellPlaceholder = () => <Placeholder label="Workspace" text="Corvane workspace" />;

export function TrayPlaceholder() {
  return (
    <main className="tray-page" aria-label="Corvane tray">
      <p>Corvane</p>
    </main>
  );
}

// The research profile's first onboarding (phase "onboarding"): saving or
// skipping both lead to the workspace.
import { appStore } from '../store/app-store';
import { ProfileForm } from './ProfileForm';

const toShell = () => appStore.getState().setPhase('shell');

export function OnboardingScreen() {
  return (
    <main className="onboarding" aria-label="Research profile">
      <div className="onboarding-form-column">
        <ProfileForm onSaved={toShell} onSkip={toShell} />
      </div>
    </main>
  );
}

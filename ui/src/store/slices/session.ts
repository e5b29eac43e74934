// The signed-in account and the program's phase: who is signed in, the
// sign-out in progress, the setup version completed and the errors shown
// on the sign-in and launch screens.
import type { Phase } from '../surfaces';
import { defineSlice, setter } from '../slice';

export type Provider = 'google' | 'apple' | 'email';

export interface Session {
  email: string;
  provider: Provider;
  exp: number;
}

export interface SessionFields {
  phase: Phase;
  session: Session | null;
  sessionGeneration: number;
  signingOut: boolean;
  appleAvailable: boolean;
  displayNameOverride: string | null;
  setupCompletedVersion: string | null;
  launchError: string | null;
  lastError: string | null;
}

export interface SessionActions {
  setPhase(phase: Phase): void;
  signIn(email: string, provider: Provider, exp: number): void;
  setSigningOut(value: boolean): void;
  setAppleAvailable(value: boolean): void;
  setDisplayName(text: string): void;
  setSetupCompletedVersion(version: string | null): void;
  setLaunchError(text: string | null): void;
  setError(text: string | null): void;
}

export const sessionSlice = defineSlice<SessionFields, SessionActions>({
  initial: {
    phase: 'launching',
    session: null,
    sessionGeneration: 0,
    signingOut: false,
    appleAvailable: false,
    displayNameOverride: null,
    setupCompletedVersion: null,
    launchError: null,
    lastError: null,
  },
  signedOut: (state) => ({
    session: null,
    phase: 'sign-in',
    sessionGeneration: state.sessionGeneration + 1,
    lastError: null,
    launchError: null,
    displayNameOverride: null,
  }),
  actions: (tools) => ({
    setPhase: setter(tools, 'phase'),
    signIn: (email, provider, exp) => tools.put({ session: { email, provider, exp } }),
    setSigningOut: setter(tools, 'signingOut'),
    setAppleAvailable: setter(tools, 'appleAvailable'),
    setDisplayName: (text) => {
      const trimmed = text.trim();
      tools.put({ displayNameOverride: trimmed === '' ? null : trimmed });
    },
    setSetupCompletedVersion: setter(tools, 'setupCompletedVersion'),
    setLaunchError: setter(tools, 'launchError'),
    setError: setter(tools, 'lastError'),
  }),
});

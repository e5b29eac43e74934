// The signed-in account and the program's phase: who is signed in, the
// sign-out in progress, the setup version completed and the errors shown
// on the sign-in and launch screens.
import { defineSlice, setter } from '../slice';
import type { SessionActions, SessionFields } from '../state';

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

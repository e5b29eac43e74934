import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useLayoutEffect, useState } from 'react';
import { commands } from '../bridge/commands';
import { OnboardingScreen } from '../profile/OnboardingScreen';
import { SetupScreen } from '../setup/SetupScreen';
import { installKeys } from '../shared/keys/install-keys';
import { installPageGuards } from '../shared/keys/page-guards';
import { installTelemetry } from '../shell/telemetry-subscriber';
import { retireSession } from '../shared/session-actions';
import { createUpdateController } from '../shared/update/update-controller';
import { UpdateNotice } from '../shell/update/UpdateNotice';
import { UpdatesContext } from '../shared/update/updates-context';
import { WorkspaceShell } from '../shell/WorkspaceShell';
import { SignInScreen } from '../signin/SignInScreen';
import { appStore, useAppStore } from '../store/app-store';
import { browserMicDeps, installMicMatcher } from '../store/mic-matcher';
import { createLiveRegion, removeLiveRegion } from '../ui/announce';
import { isComposing } from '../ui/composition';
import { isDialogOpen } from '../ui/dialog-stack';
import { LaunchingScreen } from '../ui/LaunchingScreen';
import { startApp } from './startup';

function PhaseView() {
  const phase = useAppStore((state) => state.phase);
  switch (phase) {
    case 'launching':
      return <LaunchingScreen />;
    case 'sign-in':
      return <SignInScreen />;
    case 'setup':
      return <SetupScreen />;
    case 'onboarding':
      return <OnboardingScreen />;
    default:
      return <WorkspaceShell />;
  }
}

/** Keeps the root element's phase mark and zoom variable equal to the store. */
function useRootMarks(): void {
  const phase = useAppStore((state) => state.phase);
  const zoom = useAppStore((state) => state.zoom);
  useLayoutEffect(() => {
    const root = document.documentElement;
    root.dataset['phase'] = phase;
    root.style.setProperty('--zoom', String(zoom));
  }, [phase, zoom]);
}

// One silent update check per page, however often the root mounts.
let silentCheckStarted = false;

export function AppRoot() {
  const queryClient = useQueryClient();
  const [updates] = useState(() =>
    createUpdateController({ onRetiring: () => retireSession({ store: appStore, queryClient }) }),
  );
  useRootMarks();

  useLayoutEffect(() => {
    createLiveRegion();
    return removeLiveRegion;
  }, []);

  useEffect(() => {
    // Mount order: telemetry subscriber, microphone matcher, start-up and host
    // events, then the keyboard map, Escape handling, extra keys and page guards.
    const stopTelemetry = installTelemetry(appStore);
    const stopMatcher = installMicMatcher(appStore, browserMicDeps(commands.swiftImport));
    const stopStartup = startApp({ store: appStore, queryClient });
    const stopKeys = installKeys({
      store: appStore,
      queryClient,
      checkForUpdates: () => void updates.check(true),
      dialogOpen: isDialogOpen,
      isComposing,
    });
    const stopGuards = installPageGuards();
    if (!silentCheckStarted) {
      silentCheckStarted = true;
      void updates.check(false);
    }
    return () => {
      stopGuards();
      stopKeys();
      stopStartup();
      stopMatcher();
      stopTelemetry();
    };
  }, [queryClient, updates]);

  const phase = useAppStore((state) => state.phase);
  return (
    <UpdatesContext.Provider value={updates}>
      <div className="app-root" data-phase={phase}>
        <PhaseView />
        <UpdateNotice />
      </div>
    </UpdatesContext.Provider>
  );
}

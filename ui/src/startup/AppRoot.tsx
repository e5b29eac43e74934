import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useLayoutEffect } from 'react';
import { commands } from '../bridge/commands';
import { appStore, useAppStore } from '../store/app-store';
import { browserMicDeps, installMicMatcher } from '../store/mic-matcher';
import { createLiveRegion, removeLiveRegion } from '../ui/announce';
import {
  LaunchingScreen,
  OnboardingPlaceholder,
  SetupPlaceholder,
  ShellPlaceholder,
  SignInPlaceholder,
} from './screens';
import { startApp } from './startup';

/** The update notice's place beside every phase; the workspace-shell work fills it. */
const UpdateNoticeSlot = () => null;

function PhaseView() {
  const phase = useAppStore((state) => state.phase);
  switch (phase) {
    case 'launching':
      return <LaunchingScreen />;
    case 'sign-in':
      return <SignInPlaceholder />;
    case 'setup':
      return <SetupPlaceholder />;
    case 'onboarding':
      return <OnboardingPlaceholder />;
    default:
      return <ShellPlaceholder />;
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

export function AppRoot() {
  const queryClient = useQueryClient();
  useRootMarks();

  useLayoutEffect(() => {
    createLiveRegion();
    return removeLiveRegion;
  }, []);

  useEffect(() => {
    // Mount order: telemetry subscriber (workspace shell), microphone matcher,
    // start-up and host events, then the keyboard map, Escape handling, extra
    // keys and page guards, and one silent update check (workspace shell).
    const stopMatcher = installMicMatcher(appStore, browserMicDeps(commands.swiftImport));
    const stopStartup = startApp({ store: appStore, queryClient });
    return () => {
      stopStartup();
      stopMatcher();
    };
  }, [queryClient]);

  const phase = useAppStore((state) => state.phase);
  return (
    <div className="app-root" data-phase={phase}>
      <PhaseView />
      <UpdateNoticeSlot />
    </div>
  );
}

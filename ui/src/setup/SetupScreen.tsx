// Model setup (phase "setup"): skipped when the core already runs a usable
// model, else the form. The launching screen shows while that is checked.
import { useCallback, useEffect, useRef, useState } from 'react';
import { commands } from '../bridge/commands';
import { useHostEvent } from '../bridge/events';
import { operations } from '../ops/operations';
import { LaunchingScreen } from '../ui/LaunchingScreen';
import { appStore } from '../store/app-store';
import { isCatalogueProvider } from '../catalogue/provider-ids';
import { runSwiftImport } from '../store/swift-import';
import { versionStore } from '../store/version-store';
import { setupRerunRequested } from '../shared/setup-rerun';
import { SetupForm } from './SetupForm';
import { setupAlreadyDone } from './skip-check';
import './setup.css';

const skipCheckDeps = {
  runImport: () => runSwiftImport(appStore, commands.swiftImport, isCatalogueProvider),
  engineLlm: async () => (await operations.state()).llm,
  codexAuthStatus: () => commands.codexAuthStatus(),
  providerKeys: () => commands.llmProviderKeys(),
};

export function SetupScreen() {
  const [checking, setChecking] = useState(() => !setupRerunRequested());
  const mounted = useRef(true);
  // Set on every mount: a view torn down and set up again (development checks) is live once more.
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const check = useCallback(async () => {
    if (setupRerunRequested()) return;
    const generation = appStore.getState().sessionGeneration;
    setChecking(true);
    const done = await setupAlreadyDone(skipCheckDeps);
    const state = appStore.getState();
    if (!mounted.current || state.sessionGeneration !== generation || state.phase !== 'setup') return;
    if (done) {
      state.setSetupCompletedVersion(versionStore.getState().version);
      state.setPhase('shell');
    } else {
      setChecking(false);
    }
  }, []);

  useEffect(() => {
    void check();
  }, [check]);
  useHostEvent('migration://changed', () => void check());

  return checking ? <LaunchingScreen /> : <SetupForm />;
}

// The launch-error banner across the window and the error banner of the body.
import { useRef } from 'react';
import { appStore, useAppStore } from '../store/app-store';
import { Button } from '../ui/Button';
import { Icon } from '../ui/Icon';
import { usePresence } from '../ui/motion';
import { restartEngine } from '../shared/restart';

export function LaunchErrorBanner() {
  const launchError = useAppStore((state) => state.launchError);
  const connecting = useAppStore((state) => state.conn === 'connecting');
  if (!launchError) return null;
  return (
    <div className="launch-error" role="alert">
      <Icon name="triangle-alert" size={14} filled />
      <span className="launch-error-text selectable">{launchError}</span>
      <Button size="small" disabled={connecting} onClick={() => void restartEngine(appStore, { cancelInFlight: false })}>
        Restart core
      </Button>
    </div>
  );
}

export function ErrorBanner() {
  const lastError = useAppStore((state) => state.lastError);
  const { mounted, closing } = usePresence(lastError !== null && lastError !== '');
  // While it slides out it keeps showing the last text.
  const shown = useRef('');
  if (lastError) shown.current = lastError;
  if (!mounted) return null;
  return (
    <div className={closing ? 'error-banner closing' : 'error-banner'} role="alert" aria-label={`Error: ${shown.current}`}>
      <Icon name="triangle-alert" size={16} filled />
      <div className="error-banner-body">
        <p className="error-banner-title">Something failed</p>
        <p className="error-banner-text selectable">{shown.current}</p>
      </div>
      <Button size="small" onClick={() => appStore.getState().setError(null)}>
        Dismiss
      </Button>
    </div>
  );
}

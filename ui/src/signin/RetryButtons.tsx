import { Button } from '../ui/Button';

export interface RetryButtonsProps {
  signoutPending: boolean;
  verificationRetry: boolean;
  retryBusy: boolean;
  canRetryCore: boolean;
  onRetrySignOut: () => void;
  onRetryVerification: () => void;
  onRetryCore: () => void;
}

export function RetryButtons(props: RetryButtonsProps) {
  const { signoutPending, verificationRetry, retryBusy, canRetryCore } = props;
  return (
    <div className="retry-buttons">
      {signoutPending ? (
        <Button variant="primary" busy={retryBusy} onClick={props.onRetrySignOut}>
          Retry sign out
        </Button>
      ) : verificationRetry ? (
        <Button variant="primary" busy={retryBusy} onClick={props.onRetryVerification}>
          Retry session verification
        </Button>
      ) : null}
      {canRetryCore ? (
        <Button icon="rotate-cw" onClick={props.onRetryCore}>
          Retry core startup
        </Button>
      ) : null}
    </div>
  );
}

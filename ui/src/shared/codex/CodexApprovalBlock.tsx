// The ChatGPT approval block, for providers that sign in instead of taking a key.
import { useEffect } from 'react';
import { CODEX_DEVICE_URL } from '../../catalogue/providers';
import { NoticeLine } from '../../ui/NoticeLine';
import { Button } from '../../ui/Button';
import { APPROVED_TEXT, PENDING_TEXT } from './approval';
import { useCodexApproval } from './useCodexApproval';

const CODEX_HOST = new URL(CODEX_DEVICE_URL).host;

export function CodexApprovalBlock({ onApproved }: { onApproved: (approved: boolean) => void }) {
  const approval = useCodexApproval();
  const { approved } = approval;
  useEffect(() => onApproved(approved), [approved, onApproved]);
  useEffect(() => () => onApproved(false), [onApproved]);

  if (approved) {
    return (
      <p className="approval-ok" role="status">
        {APPROVED_TEXT}
      </p>
    );
  }
  return (
    <div className="approval-block">
      <Button variant="primary" icon="key-round" disabled={approval.buttonDisabled} onClick={() => void approval.signIn()}>
        {approval.buttonLabel}
      </Button>
      {approval.code ? (
        <p>
          Enter this code at {CODEX_HOST}: <span className="mono selectable approval-code">{approval.code}</span>
        </p>
      ) : null}
      {approval.pending ? <p className="muted">{PENDING_TEXT}</p> : null}
      {approval.detail ? <NoticeLine alert>{approval.detail}</NoticeLine> : null}
    </div>
  );
}

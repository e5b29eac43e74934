// The update notice, beside every phase. While mounted it follows the host's
// update state and asks for it once.
import { useEffect } from 'react';
import { useStore } from 'zustand';
import { commands } from '../../bridge/commands';
import { useHostEvent } from '../../bridge/events';
import { updateNoticeStore } from '../../store/update-notice-store';
import { useAppVersion } from '../../store/version-store';
import { Button, IconButton } from '../../ui/Button';
import { Icon } from '../../ui/Icon';
import { Spinner } from '../../ui/Spinner';
import { noticeView, progressText } from './notice-view';
import { useUpdates } from '../../shared/update/updates-context';
import './update-notice.css';

export function UpdateNotice() {
  const updates = useUpdates();
  const { state, visible } = useStore(updateNoticeStore);
  const { version } = useAppVersion();
  useHostEvent('update://state', (payload) => updates.accept(payload));
  useEffect(() => {
    commands.updateStatus().then(
      (answer) => updates.accept(answer),
      () => undefined,
    );
  }, [updates]);

  if (!visible) return null;
  const view = noticeView(state, version);
  return (
    <section className="update-notice" aria-label="App update">
      <div className="update-notice-head">
        <Icon name={view.icon} size={15} />
        <h2 className="update-notice-title">{view.title}</h2>
        {view.closable ? <IconButton label="Dismiss update notice" help="Close" icon="x" onClick={() => updates.close()} /> : null}
      </div>
      <p className="update-notice-detail">{view.detail}</p>
      {view.progress !== null ? (
        <div
          className="update-progress"
          role="progressbar"
          aria-label={view.title}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(view.progress * 100)}
          aria-valuetext={progressText(view.progress)}
        >
          <span className="update-progress-fill" style={{ width: `${view.progress * 100}%` }} />
        </div>
      ) : null}
      {view.spinner ? <Spinner size="small" label={view.title} /> : null}
      {view.cancel || view.primary ? (
        <div className="update-notice-actions">
          {view.cancel ? (
            <Button size="small" onClick={() => void updates.cancel()}>
              Cancel update
            </Button>
          ) : null}
          {view.primary === 'update' ? (
            <Button size="small" variant="primary" onClick={() => void updates.install()}>
              Update
            </Button>
          ) : null}
          {view.primary === 'retry' ? (
            <Button size="small" variant="primary" onClick={() => void updates.check(true)}>
              Try Again
            </Button>
          ) : null}
        </div>
      ) : null}
    </section>
  );
}

// The Account pane: who is signed in, what is kept where on this computer,
// and how to leave.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import { platform } from '../../platform';
import { CONTACT_EMAIL, PRIVACY_URL } from '../../shared/vendor-site';
import { signOutAction } from '../../shared/session-actions';
import { appStore, useAppStore } from '../../store/app-store';
import { Button } from '../../ui/Button';
import { Icon } from '../../ui/Icon';
import { InfoPopover } from '../blocks/InfoPopover';
import { SettingsCard } from '../blocks/SettingsCard';
import { useAuthFacts, useBootstrapFacts, useBrokerCounts } from '../queries';
import { useAccountState } from '../usePaneBadges';
import { platformWording, vaultName } from '../wording';
import { SignedInHero, SignedOutHero } from './AccountHero';
import { DeleteAccountDialog } from './DeleteAccountDialog';
import { privacyRows } from './privacy';

function PrivacyCard() {
  const bootstrap = useBootstrapFacts();
  const counts = useBrokerCounts();
  const words = platformWording(platform);
  const vault = vaultName(bootstrap.data?.vault);
  const rows = privacyRows(counts.isSuccess ? counts.data : undefined, { vault, location: words.brokerKeysLocation, tag: words.vaultTag });
  const dataRoot = bootstrap.data?.dataRoot ?? null;
  return (
    <SettingsCard
      title="Privacy on this computer"
      note="Read off this machine at render time — not claimed."
      info={`There is no Corvane server for your research data to sit on. Broker, LLM, Live, and gateway secrets live in ${words.vaultPhrase} and are handed to the local core over 127.0.0.1 with a per-launch bearer token. Gemini Live, when a dedicated Live key is saved, sends microphone audio to Google while voice mode is open. Chat and research prompts go to the LLM provider you configured.`}
      infoSubject="privacy on this computer"
    >
      <table className="privacy-table">
        <thead>
          <tr>
            <th scope="col">WHAT</th>
            <th scope="col">WHERE IT LIVES</th>
            <th scope="col">STATE</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={row.what} aria-label={`${row.what} ${row.where} ${row.state}`}>
              <td>
                <span className="privacy-what">
                  <Icon name="check" size={12} className={`tone-${row.tone}`} />
                  <span>{row.what}</span>
                  {row.info ? <InfoPopover subject={row.what}>{row.info}</InfoPopover> : null}
                </span>
              </td>
              <td>{row.where}</td>
              <td className={`privacy-state tone-${row.tone}`}>{row.state}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <div className="local-data">
        <span className="settings-fact-key">Local data</span>
        <span className="mono selectable local-data-path">{dataRoot ?? '—'}</span>
        <Button
          size="small"
          icon="folder"
          disabled={dataRoot === null}
          onClick={() => {
            commands.revealPath().catch((failure: unknown) => appStore.getState().setError(errorText(failure)));
          }}
        >
          Reveal in file manager
        </Button>
      </div>
    </SettingsCard>
  );
}

function LeavingCard({ email }: { email: string }) {
  const queryClient = useQueryClient();
  const signingOut = useAppStore((state) => state.signingOut);
  const [deleting, setDeleting] = useState(false);
  return (
    <SettingsCard
      title="Leaving"
      note="Signing out stops the local core. Your research, holdings and keys stay on this computer either way."
      info={`Sign out revokes this session and returns to the sign-in screen; nothing on this computer is deleted. Delete account removes the server record — the sign-in identity, email, and sessions — and revokes Sign in with Apple when that was the provider. Research, holdings, and keys stay on this computer. If the app cannot be opened, write to ${CONTACT_EMAIL} and we will delete the account for you.`}
      infoSubject="leaving"
    >
      <div className="settings-actions">
        <Button icon="log-out" disabled={signingOut} onClick={() => void signOutAction({ store: appStore, queryClient })}>
          Sign Out
        </Button>
        <Button variant="danger" disabled={signingOut} onClick={() => setDeleting(true)}>
          Delete Account…
        </Button>
        <button
          type="button"
          className="link-button"
          onClick={() => {
            commands.openExternal(PRIVACY_URL).catch(() => undefined);
          }}
        >
          Privacy policy
        </button>
      </div>
      <DeleteAccountDialog open={deleting} email={email} onClose={() => setDeleting(false)} />
    </SettingsCard>
  );
}

export function AccountPane() {
  const state = useAccountState();
  const auth = useAuthFacts();
  const bootstrap = useBootstrapFacts();
  const email = useAppStore((s) => s.session?.email ?? '');
  const signedIn = state === 'signedIn';
  const notice = auth.data?.notice ?? null;
  return (
    <>
      <section className="settings-card" aria-label="Account">
        {signedIn ? <SignedInHero facts={bootstrap.data} /> : <SignedOutHero />}
        {notice ? (
          <p className="notice-line tone-warn" role="status">
            <Icon name="triangle-alert" size={13} filled />
            <span>{notice}</span>
          </p>
        ) : null}
      </section>
      <PrivacyCard />
      {signedIn ? <LeavingCard email={email} /> : null}
    </>
  );
}

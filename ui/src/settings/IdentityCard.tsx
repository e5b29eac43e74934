// The sidebar's account card: monogram, name, e-mail and status.
import { useAppStore } from '../store/app-store';
import { displayName, initials, providerLabel } from '../shared/identity';
import { Icon } from '../ui/Icon';
import type { AccountState } from './badges';

export interface Identity {
  name: string;
  email: string | null;
  status: string;
  monogram: string | null;
}

export function identityFor(state: AccountState, session: { email: string; provider: string } | null, override: string | null): Identity {
  if (state === 'signedIn' && session) {
    const name = displayName(session.email, override);
    return {
      name,
      email: session.email !== '' ? session.email : 'No address on file',
      status: `Signed in with ${providerLabel(session.provider)}`,
      monogram: initials(name),
    };
  }
  if (state === 'pending') return { name: 'Sign-out pending', email: null, status: 'Finish signing out', monogram: null };
  return { name: 'Not signed in', email: null, status: 'Connect an account', monogram: null };
}

export function identityLabel(state: AccountState, identity: Identity): string {
  return state === 'signedIn'
    ? `Account: ${identity.name}, ${identity.email ?? ''}, ${identity.status}`
    : `Account: ${identity.name}. ${identity.status}`;
}

export function IdentityCard({ state, onOpen }: { state: AccountState; onOpen: () => void }) {
  const session = useAppStore((s) => s.session);
  const override = useAppStore((s) => s.displayNameOverride);
  const identity = identityFor(state, session, override);
  const signedIn = state === 'signedIn';
  return (
    <button
      type="button"
      className="identity-card"
      aria-label={identityLabel(state, identity)}
      title={signedIn ? 'Account settings' : 'Connect an account'}
      onClick={onOpen}
    >
      {/* The monogram is drawn by the style sheet: the card's visible words stay those of its name. */}
      <span className="identity-monogram" data-monogram={identity.monogram ?? undefined} aria-hidden="true">
        {identity.monogram === null ? <Icon name="user" size={14} /> : null}
      </span>
      <span className="identity-text">
        <span className="identity-name">{identity.name}</span>{' '}
        {identity.email !== null ? <span className="identity-email">{identity.email}</span> : null}{' '}
        <span className="identity-status">
          {state !== 'signedOut' ? <span className={`status-dot status-dot-${signedIn ? 'ok' : 'bad'}`} aria-hidden="true" /> : null}
          {identity.status}
          {state === 'signedOut' ? <Icon name="arrow-right" size={11} /> : null}
        </span>
      </span>
    </button>
  );
}

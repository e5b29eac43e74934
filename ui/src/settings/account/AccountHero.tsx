// The account card: who is signed in, the display name editor, the e-mail
// with its copy button, the facts of this computer and the free-product note.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { errorText } from '../../bridge/error-text';
import { platform } from '../../platform';
import { dateLabel, displayName, initials, providerLabel } from '../../shared/identity';
import { appStore, useAppStore } from '../../store/app-store';
import { useAppVersion } from '../../store/version-store';
import { Button, IconButton } from '../../ui/Button';
import { Icon } from '../../ui/Icon';
import { Tag } from '../../ui/surfaces';
import { CopyButton } from '../blocks/CopyButton';
import { InfoPopover } from '../blocks/InfoPopover';
import { Fact } from '../blocks/SettingsCard';
import { OWN_ESCAPE_ATTRIBUTE } from '../escape';
import type { BootstrapFacts } from '../queries';
import { platformWording } from '../wording';

const ACCOUNT_INFO =
  'Corvane is free — there is no subscription, seat count or payment method, and nothing here unlocks a feature. We store an email address and a sign-in identifier on the account server. Nothing else about you, your holdings or your research ever leaves this computer. The account server has never been told a name, so the display name is stored on this computer and only you ever see it.';

const OS_NAME = { linux: 'Linux', windows: 'Windows', macos: 'macOS' } as const;

/** The host name, else the platform and its architecture; "—" before the host answered. */
export function computerLabel(facts: BootstrapFacts | undefined): string {
  if (!facts) return '—';
  if (facts.hostname !== '') return facts.hostname;
  return `${OS_NAME[platform]} · ${facts.arch}`;
}

export const COPIED_MS = 1500;

function NameEditor({ current, onDone }: { current: string; onDone: () => void }) {
  const [text, setText] = useState(current);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  const save = (event: FormEvent) => {
    event.preventDefault();
    appStore.getState().setDisplayName(text);
    onDone();
  };
  return (
    <form className="name-editor" onSubmit={save} {...{ [OWN_ESCAPE_ATTRIBUTE]: '' }}>
      <input
        ref={field}
        className="text-input"
        aria-label="Display name"
        placeholder="Display name"
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== 'Escape') return;
          // Cancels the rename only; nothing else closes.
          event.preventDefault();
          event.stopPropagation();
          onDone();
        }}
      />
      <Button type="submit" size="small" variant="primary">
        Save
      </Button>
      <Button size="small" onClick={onDone}>
        Cancel
      </Button>
    </form>
  );
}

export function SignedInHero({ facts }: { facts: BootstrapFacts | undefined }) {
  const session = useAppStore((state) => state.session);
  const override = useAppStore((state) => state.displayNameOverride);
  const { version } = useAppVersion();
  const [editing, setEditing] = useState(false);
  const hero = useRef<HTMLDivElement>(null);
  if (!session) return null;
  const name = displayName(session.email, override);
  const provider = providerLabel(session.provider);
  const stopEditing = () => {
    setEditing(false);
    requestAnimationFrame(() => hero.current?.querySelector<HTMLElement>('[aria-label="Edit display name"]')?.focus());
  };
  return (
    <>
      <div className="account-hero" ref={hero}>
        <span className="account-avatar" aria-hidden="true">
          {initials(name)}
        </span>
        <div className="account-hero-text">
          {editing ? (
            <NameEditor current={name} onDone={stopEditing} />
          ) : (
            <div className="account-name-line">
              <span className="account-name">{name}</span>
              <IconButton label="Edit display name" help="Rename — stored on this computer only" icon="pencil" onClick={() => setEditing(true)} />
            </div>
          )}
          <div className="account-email-line">
            <span className="mono selectable">{session.email}</span>
            <CopyButton text={session.email} copiedMs={COPIED_MS} help="Copy the account email" onError={(failure) => appStore.getState().setError(errorText(failure))} />
          </div>
          <Tag>{`SIGNED IN · ${provider.toUpperCase()}`}</Tag>
        </div>
      </div>
      <hr className="settings-rule" />
      <div className="settings-facts">
        <Fact label="Signed in with" value={provider} />
        <Fact label="Connected since" value={dateLabel(facts?.connectedSince)} />
        <Fact label={platformWording(platform).Device} value={computerLabel(facts)} />
        <Fact label="App version" value={version} mono />
      </div>
      <hr className="settings-rule" />
      <p className="settings-text">
        Free, with no paid tier and no usage limit. The display name is kept on this computer only.{' '}
        <InfoPopover subject="your account">{ACCOUNT_INFO}</InfoPopover>
      </p>
    </>
  );
}

export function SignedOutHero() {
  return (
    <div className="account-hero">
      <span className="account-avatar account-avatar-empty" aria-hidden="true">
        <Icon name="user" size={14} />
      </span>
      <div className="account-hero-text">
        <span className="account-name">Not signed in</span>
        <p className="settings-text">
          Connecting an account is what lets us answer a support mail from you. Nothing about your research leaves this computer.{' '}
          <InfoPopover subject="your account">{ACCOUNT_INFO}</InfoPopover>
        </p>
      </div>
    </div>
  );
}

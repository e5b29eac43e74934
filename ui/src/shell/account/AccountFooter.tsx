// The account footer: who is signed in, with the account menu and a settings button.
import { useQueryClient } from '@tanstack/react-query';
import { useRef, useState } from 'react';
import { shortcutLabel } from '../../platform';
import { signOutAction } from '../../shared/session-actions';
import { appStore, useAppStore } from '../../store/app-store';
import { IconButton } from '../../ui/Button';
import { Popover } from '../../ui/Popover';
import { AccountMenu } from './AccountMenu';
import { displayName, initials, providerLabel } from '../../shared/identity';

export function AccountFooter() {
  const queryClient = useQueryClient();
  const session = useAppStore((state) => state.session);
  const override = useAppStore((state) => state.displayNameOverride);
  const connected = useAppStore((state) => state.conn === 'connected');
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const name = displayName(session?.email ?? '', override);
  const detail = session?.email || providerLabel(session?.provider ?? '');
  return (
    <div className="account-footer" ref={anchor}>
      <button
        type="button"
        className="account-button"
        title="Account, settings and sign-out"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <span className="monogram" aria-hidden="true">
          {initials(name)}
        </span>
        <span className="account-text">
          <span className="account-name">{name}</span>
          <span className="account-detail">{detail}</span>
        </span>
        <span className={connected ? 'account-dot on' : 'account-dot'} aria-hidden="true" />
      </button>
      <IconButton
        label="Settings"
        icon="settings"
        help={`Settings (${shortcutLabel('⌘,')})`}
        onClick={() => appStore.getState().show('settings')}
      />
      <Popover open={open} onClose={() => setOpen(false)} label="Account menu" anchor={anchor} placement="above-start">
        <AccountMenu
          name={name}
          detail={detail}
          onClose={() => setOpen(false)}
          onSignOut={() => void signOutAction({ store: appStore, queryClient })}
        />
      </Popover>
    </div>
  );
}

// The account footer's menu: identity, settings panes, update check, sign-out.
import type { ReactNode } from 'react';
import { shortcutLabel } from '../../platform';
import { appStore, useAppStore } from '../../store/app-store';
import type { SettingsPane } from '../../store/surfaces';
import { useUpdates } from '../../shared/update/updates-context';

interface MenuItemProps {
  children: ReactNode;
  /** The shortcut as ⌘-glyphs, shown in this platform's words. */
  shortcut?: string;
  keys?: string;
  disabled?: boolean;
  onSelect: () => void;
}

function MenuItem({ children, shortcut, keys, disabled, onSelect }: MenuItemProps) {
  return (
    <button type="button" role="menuitem" className="menu-item" disabled={disabled} aria-keyshortcuts={keys} onClick={onSelect}>
      <span>{children}</span>
      {shortcut ? (
        <span className="menu-keys" aria-hidden="true">
          {shortcutLabel(shortcut)}
        </span>
      ) : null}
    </button>
  );
}

export interface AccountMenuProps {
  name: string;
  detail: string;
  onClose: () => void;
  onSignOut: () => void;
}

export function AccountMenu({ name, detail, onClose, onSignOut }: AccountMenuProps) {
  const updates = useUpdates();
  const signingOut = useAppStore((state) => state.signingOut);
  const signedIn = useAppStore((state) => state.session !== null);
  const openSettings = (pane: SettingsPane | null) => {
    onClose();
    if (pane) appStore.getState().setSettingsPane(pane);
    appStore.getState().show('settings');
  };
  return (
    <div className="account-menu" role="menu" aria-label="Account menu">
      <div className="account-menu-identity">
        <span className="account-menu-name">{name}</span>
        <span className="account-menu-detail">{detail}</span>
      </div>
      <MenuItem onSelect={() => openSettings('account')}>Account…</MenuItem>
      <MenuItem shortcut="⌘," keys="Control+," onSelect={() => openSettings(null)}>
        Settings…
      </MenuItem>
      <MenuItem onSelect={() => openSettings('plugins')}>Plugins…</MenuItem>
      <MenuItem
        shortcut="⌘U"
        keys="Control+U"
        onSelect={() => {
          onClose();
          void updates.check(true);
        }}
      >
        Check for Updates…
      </MenuItem>
      <hr className="menu-rule" />
      <MenuItem
        disabled={signingOut || !signedIn}
        onSelect={() => {
          onClose();
          onSignOut();
        }}
      >
        Sign Out
      </MenuItem>
    </div>
  );
}

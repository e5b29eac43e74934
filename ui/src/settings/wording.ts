// The words the settings panes use for this computer and its credential store.
import type { Platform } from '../platform';

export interface PlatformWording {
  device: string;
  Device: string;
  vaultPhrase: string;
  vaultTag: string;
  brokerKeysLocation: string;
}

const WORDING: Readonly<Record<Platform, PlatformWording>> = {
  windows: {
    device: 'this computer',
    Device: 'This computer',
    vaultPhrase: "this computer's credential vault",
    vaultTag: 'VAULT',
    brokerKeysLocation: "this computer's vault",
  },
  linux: {
    device: 'this computer',
    Device: 'This computer',
    vaultPhrase: "this computer's credential vault",
    vaultTag: 'VAULT',
    brokerKeysLocation: "this computer's vault",
  },
  macos: {
    device: 'this Mac',
    Device: 'This Mac',
    vaultPhrase: "this Mac's Keychain",
    vaultTag: 'KEYCHAIN',
    brokerKeysLocation: "this Mac's Keychain",
  },
};

export function platformWording(os: Platform): PlatformWording {
  return WORDING[os];
}

/** The credential store's name as the host reports it, or a generic one. */
export function vaultName(vault: unknown): string {
  return typeof vault === 'string' && vault.trim() !== '' ? vault : 'the system vault';
}

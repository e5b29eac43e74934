// The masked key field. The key stays in the input itself: the form learns
// only whether one is typed, and reads it when it launches.
import { useState, type RefObject } from 'react';
import { commands } from '../bridge/commands';
import type { ProviderEntry } from '../catalogue/providers';
import { IconButton } from '../ui/Button';

export interface ApiKeyFieldProps {
  provider: ProviderEntry;
  input: RefObject<HTMLInputElement | null>;
  onTyped: (hasKey: boolean) => void;
}

export function ApiKeyField({ provider, input, onTyped }: ApiKeyFieldProps) {
  const [shown, setShown] = useState(false);
  return (
    <div className="field">
      <label className="field-label" htmlFor="setup-api-key">
        API key
      </label>
      <div className="key-row">
        <input
          id="setup-api-key"
          ref={input}
          className="text-input mono"
          type={shown ? 'text' : 'password'}
          placeholder={provider.keyHint}
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => onTyped(event.target.value.trim() !== '')}
        />
        <IconButton
          label={shown ? 'Hide API key' : 'Show API key'}
          icon={shown ? 'eye-off' : 'eye'}
          onClick={() => setShown(!shown)}
        />
      </div>
      {provider.keyURL.startsWith('https://') ? (
        <button
          type="button"
          className="link-button key-link"
          onClick={() => {
            commands.openExternal(provider.keyURL).catch(() => undefined);
          }}
        >
          Get a key from {provider.name}
        </button>
      ) : null}
    </div>
  );
}

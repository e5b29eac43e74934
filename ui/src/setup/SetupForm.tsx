// The model-setup form: provider, model, key or ChatGPT approval, launch.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useRef, useState, type FormEvent } from 'react';
import { commands } from '../bridge/commands';
import { namedProvider, signsIn } from '../catalogue/catalogue';
import { DEFAULT_LOOPBACK_BASE_URL, DEFAULT_PROVIDER_ID, LOOPBACK_REFUSAL_SETUP, PLANS_TOS } from '../catalogue/providers';
import { operations } from '../ops/operations';
import { devicePhrase } from '../platform';
import { ENGINE_STATE_KEY } from '../queries/keys';
import { NoticeLine } from '../ui/NoticeLine';
import { appStore, useAppStore } from '../store/app-store';
import { versionStore } from '../store/version-store';
import { Button } from '../ui/Button';
import { useEntryFocus } from '../ui/entry-focus';
import { ApiKeyField } from './ApiKeyField';
import { CodexApprovalBlock } from '../shared/codex/CodexApprovalBlock';
import { launchSetup } from './launch';
import { ProviderPicker } from './ProviderPicker';

const SIGN_IN_CAPTION =
  'Sign in with your ChatGPT subscription. Codex manages your sign-in credentials locally and uses them to authenticate with OpenAI.';
const keyCaption = () =>
  `Bring your own key. It is saved in ${devicePhrase()}'s credential vault and used to authenticate with your selected provider.`;

export function SetupForm() {
  const queryClient = useQueryClient();
  const lastError = useAppStore((state) => state.lastError);
  const [providerId, setProviderId] = useState(DEFAULT_PROVIDER_ID);
  const provider = namedProvider(providerId);
  const [model, setModel] = useState(provider.defaultModel);
  const [loopbackUrl, setLoopbackUrl] = useState(DEFAULT_LOOPBACK_BASE_URL);
  const keyInput = useRef<HTMLInputElement>(null);
  const [hasKey, setHasKey] = useState(false);
  const [approved, setApproved] = useState(false);
  const [busy, setBusy] = useState(false);
  const onApproved = useCallback((value: boolean) => setApproved(value), []);
  const heading = useEntryFocus<HTMLHeadingElement>();

  const sign = signsIn(provider);
  const canLaunch = !busy && (sign ? approved : hasKey);
  const models = provider.models.includes(model) ? provider.models : [model, ...provider.models];

  const choose = (id: string) => {
    setProviderId(id);
    setModel(namedProvider(id).defaultModel);
  };

  const launch = async () => {
    if (!canLaunch) return;
    setBusy(true);
    try {
      const launched = await launchSetup(
        { provider, model, key: keyInput.current?.value ?? '', loopbackUrl },
        {
          store: appStore,
          appVersion: () => versionStore.getState().version,
          saveSecrets: (scope, values) => commands.secretSetMany(scope, values),
          markEngineStateStale: () => void queryClient.invalidateQueries({ queryKey: ENGINE_STATE_KEY }),
          readProfile: () => operations.profile(),
        },
      );
      if (launched && keyInput.current) keyInput.current.value = '';
    } finally {
      setBusy(false);
    }
  };

  // Enter in any field launches, as the button would; a disabled button leaves the form waiting.
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void launch();
  };

  return (
    <main className="setup" aria-label="Model setup">
      <div className="setup-column">
        <header className="brand-header">
          <img src="/logo.png" alt="" width={40} height={40} />
          <p className="brand-name">Corvane</p>
        </header>
        <p className="muted">Research markets with evidence, indicators, scenarios, and risk. AI output is research-only.</p>
        <form className="card setup-card" aria-labelledby="setup-heading" onSubmit={submit}>
          <h1 id="setup-heading" className="setup-heading" tabIndex={-1} ref={heading}>
            Connect a model
          </h1>
          <p className="caption">{sign ? SIGN_IN_CAPTION : keyCaption()}</p>
          <ProviderPicker value={providerId} onChange={choose} />
          {provider.category === 'plans' ? <p className="caption">{PLANS_TOS}</p> : null}
          {provider.note ? <p className="caption">{provider.note}</p> : null}
          <label className="field">
            <span className="field-label">Model</span>
            <select className="text-input" value={model} onChange={(event) => setModel(event.target.value)}>
              {models.map((id) => (
                <option key={id} value={id}>
                  {id}
                </option>
              ))}
            </select>
          </label>
          {provider.id === 'local' ? (
            <div className="field">
              <label className="field-label" htmlFor="setup-loopback-url">
                Loopback URL
              </label>
              <input
                id="setup-loopback-url"
                className="text-input mono"
                value={loopbackUrl}
                placeholder={DEFAULT_LOOPBACK_BASE_URL}
                autoComplete="off"
                spellCheck={false}
                onChange={(event) => setLoopbackUrl(event.target.value)}
              />
              <span className="caption">{LOOPBACK_REFUSAL_SETUP}</span>
            </div>
          ) : null}
          {sign ? (
            <CodexApprovalBlock onApproved={onApproved} />
          ) : (
            <ApiKeyField provider={provider} input={keyInput} onTyped={setHasKey} />
          )}
          <p className="caption">
            Broker venues and the Telegram gateway are optional and live in Settings — set them up whenever you like.
          </p>
          <Button type="submit" variant="primary" busy={busy} disabled={!canLaunch}>
            Launch Corvane
          </Button>
          {lastError ? <NoticeLine alert>{lastError}</NoticeLine> : null}
        </form>
      </div>
    </main>
  );
}

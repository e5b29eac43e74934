// The Models pane: the one research model, the live voice key, the providers
// whose keys the vault holds, and adding one from the catalogue.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import { groupedProviders, namedProvider, rememberedModel, rememberLastModel, signsIn, switchRefusal } from '../../catalogue/catalogue';
import { loopbackBaseURL } from '../../catalogue/loopback';
import { DEFAULT_LOOPBACK_BASE_URL, LOOPBACK_REFUSAL_PANE, PLANS_TOS, type ProviderEntry } from '../../catalogue/providers';
import { operations } from '../../ops/operations';
import { CODEX_STATUS_KEY, ENGINE_STATE_KEY, LLM_PROVIDER_KEYS_KEY, PROVIDER_CAPABILITY_KEY, SECRET_STATUS_KEY } from '../../queries/keys';
import { readApproval } from '../../shared/codex/approval';
import { CodexApprovalBlock } from '../../shared/codex/CodexApprovalBlock';
import { appStore, useAppStore } from '../../store/app-store';
import { Button } from '../../ui/Button';
import { LoadingRows } from '../../ui/placeholders';
import { Tag } from '../../ui/surfaces';
import { LineRow, RowList } from '../blocks/LineRow';
import { PaneNote, SettingsCard, type Note } from '../blocks/SettingsCard';
import { readSecretPresence, useSecretPresence } from '../../queries/secret-presence';
import { useEngineState } from '../queries';
import { KeyField } from './KeyField';
import {
  activeModel,
  addableProviders,
  addValues,
  connectedProviders,
  isCatalogueModel,
  isConnected,
  modelChoices,
  RUN_GUARD_TEXT,
  switchValues,
  type ActiveModel,
  type ProviderKeyRow,
} from './models';
import { VoiceCard } from './VoiceCard';

const MODELS_INFO =
  "One provider at a time. Provider and model settings are stored locally; API keys are saved in this computer's credential vault and passed to the running core in memory. A provider you switch away from keeps its key in the vault.";

function readKeyRows(answer: unknown): ProviderKeyRow[] {
  if (!Array.isArray(answer)) return [];
  return answer.flatMap((item: unknown) => {
    if (typeof item !== 'object' || item === null) return [];
    const row = item as Record<string, unknown>;
    return typeof row['provider'] === 'string' ? [{ provider: row['provider'], stored: row['stored'] === true, active: row['active'] === true }] : [];
  });
}

/** Whether a local server's own address is stored; an unanswered question counts as yes, so nothing typed is lost. */
async function localAddressStored(entry: ProviderEntry): Promise<boolean> {
  if (entry.id !== 'local') return false;
  try {
    return readSecretPresence(await commands.secretStatus('llm', ['LLM_BASE_URL']), 'LLM_BASE_URL').present;
  } catch {
    return true;
  }
}

type Guarded = (provider: string, work: () => Promise<unknown>, success: string, runGuard?: boolean) => Promise<boolean>;

function ResearchModelCard({ active, connected, busy, guarded }: { active: ActiveModel; connected: boolean; busy: string | null; guarded: Guarded }) {
  const remembered = useAppStore((state) => state.rememberedModels[active.provider]);
  const running = useAppStore((state) => state.activeRun !== null);
  const entry = namedProvider(active.provider);
  const current = active.model !== '' ? active.model : entry.defaultModel;
  const [chosen, setChosen] = useState(current);
  useEffect(() => setChosen(current), [current]);
  const choices = modelChoices(entry, remembered ?? [], active.model);
  const switchModel = () =>
    void guarded(
      active.provider,
      async () => {
        await commands.secretSetMany('llm', switchValues(entry, chosen, await localAddressStored(entry)));
        if (!isCatalogueModel(entry, chosen)) appStore.getState().rememberModel(entry.id, chosen);
        rememberLastModel(entry.id, chosen);
      },
      `Now running ${chosen}.`,
    );
  return (
    <SettingsCard
      title="Research model"
      note={connected ? 'Every dossier, audit and chat reply on this computer comes from this one model.' : 'No model connected — research will not run until one is.'}
      info={MODELS_INFO}
    >
      <div className="settings-line">
        <span className={`status-dot status-dot-${connected ? 'ok' : 'neutral'}`} aria-hidden="true" />
        <div className="settings-line-text">
          <span className="settings-line-title">{connected ? current : 'No model connected'}</span>
          <span className="settings-line-detail">{connected ? entry.name : 'Connect a provider below'}</span>
        </div>
        {connected ? (
          <>
            <select className="select-input mono" aria-label={`Model for ${entry.name}`} value={chosen} onChange={(event) => setChosen(event.target.value)}>
              {choices.map((model) => (
                <option key={model} value={model}>
                  {model}
                </option>
              ))}
            </select>
            <Button size="small" disabled={busy !== null || chosen === '' || chosen === active.model || running} onClick={switchModel}>
              Switch
            </Button>
          </>
        ) : null}
      </div>
      {running ? <p className="settings-line-detail tone-warn">{RUN_GUARD_TEXT}</p> : null}
    </SettingsCard>
  );
}

interface ProviderRowProps {
  entry: ProviderEntry;
  active: ActiveModel;
  researchKey: { present: boolean; enabled: boolean } | undefined;
  busy: string | null;
  editing: boolean;
  onEdit: (open: boolean) => void;
  guarded: Guarded;
  onNote: (note: Note) => void;
  refresh: () => Promise<void>;
}

function ProviderRow({ entry, active, researchKey, busy, editing, onEdit, guarded, onNote, refresh }: ProviderRowProps) {
  const running = useAppStore((state) => state.activeRun !== null);
  const [approved, setApproved] = useState(false);
  const isActive = entry.id === active.provider;
  const signIn = signsIn(entry);
  const detail = isActive
    ? `Active — running ${active.model !== '' ? active.model : entry.defaultModel}`
    : signIn
      ? 'Signed in'
      : `Ready · last used with ${rememberedModel(entry.id)}`;
  const makeActive = () =>
    void guarded(
      entry.id,
      () => commands.llmProviderActivate(entry.id, rememberedModel(entry.id), entry.baseUrl === '' ? null : entry.baseUrl),
      `${entry.name} is now the research model.`,
    ).then((done) => done && onEdit(false));
  const replaceKey = (key: string) =>
    void guarded(
      entry.id,
      () => (isActive ? commands.secretSetMany('llm', { LLM_API_KEY: key }) : commands.llmProviderKeySet(entry.id, key)),
      isActive ? 'Key replaced.' : `${entry.name} key replaced.`,
      isActive,
    ).then((done) => done && onEdit(false));
  const toggleKey = (enabled: boolean) => {
    commands
      .secretSetEnabled('llm', 'LLM_API_KEY', enabled)
      .then(refresh)
      .catch((failure: unknown) => onNote({ text: errorText(failure), ok: false }));
  };
  return (
    <LineRow
      title={entry.name}
      badge={isActive ? <Tag tone="accent">ACTIVE</Tag> : undefined}
      detail={detail}
      on
      busy={busy === entry.id}
      {...(isActive && researchKey?.present ? { toggle: { label: 'Use the research model key', on: researchKey.enabled, onChange: toggleKey } } : {})}
      setup={{ title: signIn ? 'Sign in again…' : 'Replace key…', run: () => onEdit(!editing) }}
      keyUrl={entry.keyURL}
      onLinkError={(failure) => onNote({ text: errorText(failure), ok: false })}
      {...(isActive
        ? {}
        : {
            extras: [{ title: 'Make active', disabled: running || busy !== null, ...(running ? { help: RUN_GUARD_TEXT } : {}), run: makeActive }],
            danger: {
              title: 'Remove provider',
              note: `Deletes the ${entry.name} key from this computer's credential vault.`,
              run: () => void guarded(entry.id, () => commands.llmProviderRemove(entry.id), `${entry.name} removed from this computer.`, false),
            },
          })}
    >
      {editing ? (
        signIn ? (
          <div className="row-editor">
            <CodexApprovalBlock onApproved={setApproved} />
            <Button variant="primary" size="small" disabled={busy !== null || !approved} onClick={makeActive}>
              Make active
            </Button>
          </div>
        ) : (
          <div className="row-editor">
            <KeyField label={`${entry.name} API key`} placeholder={entry.keyHint} busy={busy !== null} onSubmit={replaceKey} />
          </div>
        )
      ) : null}
    </LineRow>
  );
}

function AddProviderCard({ addable, active, busy, guarded, onNote }: { addable: ProviderEntry[]; active: ActiveModel; busy: string | null; guarded: Guarded; onNote: (note: Note) => void }) {
  const [chosenId, setChosenId] = useState('');
  const [baseUrl, setBaseUrl] = useState(DEFAULT_LOOPBACK_BASE_URL);
  const [approved, setApproved] = useState(false);
  const chosen = addable.find((entry) => entry.id === chosenId);
  const hasPlans = addable.some((entry) => entry.category === 'plans');

  const add = (entry: ProviderEntry, key: string) => {
    const base = entry.id === 'local' ? loopbackBaseURL(baseUrl) : entry.baseUrl;
    if (base === undefined) {
      onNote({ text: LOOPBACK_REFUSAL_PANE, ok: false });
      return;
    }
    const refusal = switchRefusal(entry, signsIn(entry) ? 'signed in' : key, active.provider);
    if (refusal) {
      onNote({ text: refusal, ok: false });
      return;
    }
    void guarded(
      entry.id,
      async () => {
        await commands.secretSetMany('llm', addValues(entry, base, key));
        rememberLastModel(entry.id, entry.defaultModel);
        setChosenId('');
      },
      signsIn(entry) ? `${entry.name} is now the research model.` : `${entry.name} connected and made active.`,
    );
  };

  return (
    <SettingsCard
      title="Add a provider"
      note={addable.length > 0 ? 'Paste a key and it becomes the research model.' : 'Every provider in the catalog is connected.'}
      {...(hasPlans ? { info: PLANS_TOS } : {})}
    >
      {addable.length > 0 ? (
        <div className="field">
          <label className="field-label" htmlFor="settings-add-provider">
            Provider
          </label>
          <select id="settings-add-provider" className="select-input" value={chosenId} onChange={(event) => setChosenId(event.target.value)}>
            <option value="" disabled>
              Choose…
            </option>
            {groupedProviders(addable).map((group) => (
              <optgroup key={group.category} label={group.label}>
                {group.rows.map((entry) => (
                  <option key={entry.id} value={entry.id}>
                    {entry.name}
                  </option>
                ))}
              </optgroup>
            ))}
          </select>
        </div>
      ) : null}
      {chosen ? (
        <div className="add-provider">
          {chosen.category === 'plans' ? <p className="settings-line-detail">{PLANS_TOS}</p> : null}
          {chosen.note ? <p className="settings-line-detail">{chosen.note}</p> : null}
          {chosen.id === 'local' ? (
            <div className="field">
              <label className="field-label" htmlFor="settings-base-url">
                Base URL
              </label>
              <input
                id="settings-base-url"
                className="text-input mono"
                placeholder={DEFAULT_LOOPBACK_BASE_URL}
                autoComplete="off"
                spellCheck={false}
                value={baseUrl}
                onChange={(event) => setBaseUrl(event.target.value)}
              />
              <p className="settings-line-detail">{LOOPBACK_REFUSAL_PANE}</p>
            </div>
          ) : null}
          {signsIn(chosen) ? (
            <div className="row-editor">
              <CodexApprovalBlock onApproved={setApproved} />
              <Button variant="primary" size="small" disabled={busy !== null || !approved} onClick={() => add(chosen, '')}>
                Make active
              </Button>
            </div>
          ) : (
            <div className="field">
              <span className="field-label">API key</span>
              <KeyField label={`${chosen.name} API key`} placeholder={chosen.keyHint} busy={busy !== null} onSubmit={(key) => add(chosen, key)} />
              <p className="settings-line-detail">{`Starts on ${chosen.defaultModel} — change it above.`}</p>
            </div>
          )}
        </div>
      ) : null}
    </SettingsCard>
  );
}

export function ModelsPane() {
  const queryClient = useQueryClient();
  const engine = useEngineState();
  const online = useAppStore((state) => state.conn === 'connected');
  const researchKey = useSecretPresence('llm', 'LLM_API_KEY');
  const keys = useQuery({ queryKey: LLM_PROVIDER_KEYS_KEY, queryFn: async () => readKeyRows(await commands.llmProviderKeys()), retry: false });
  const approval = useQuery({ queryKey: CODEX_STATUS_KEY, queryFn: async () => readApproval(await commands.codexAuthStatus()), retry: false });
  const [note, setNote] = useState<Note | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [editor, setEditor] = useState<string | null>(null);

  const refresh = async () => {
    await queryClient.invalidateQueries({ queryKey: ENGINE_STATE_KEY });
    if (appStore.getState().conn === 'connected') {
      await queryClient.fetchQuery({ queryKey: PROVIDER_CAPABILITY_KEY, queryFn: () => operations.providerCapability(), staleTime: 0 }).catch(() => undefined);
    }
    await queryClient.invalidateQueries({ queryKey: [...SECRET_STATUS_KEY, 'llm'] });
    await queryClient.invalidateQueries({ queryKey: LLM_PROVIDER_KEYS_KEY });
  };

  const guarded: Guarded = async (provider, work, success, runGuard = true) => {
    if (runGuard && appStore.getState().activeRun !== null) {
      setNote({ text: RUN_GUARD_TEXT, ok: false });
      return false;
    }
    setBusy(provider);
    try {
      await work();
      setNote({ text: success, ok: true });
      await refresh();
      return true;
    } catch (failure) {
      setNote({ text: errorText(failure), ok: false });
      return false;
    } finally {
      setBusy(null);
    }
  };

  // An offline core is not asked; its cached answer may predate a change made here since, so the vault's list speaks instead.
  const reported = online ? engine.data?.llm : undefined;
  if (engine.isLoading || (reported === undefined && keys.isLoading)) return <LoadingRows rows={3} />;
  const active = activeModel(reported, keys.data ?? [], rememberedModel);
  const approved = approval.data?.status === 'approved';
  const connected = isConnected(active, approved);
  const listed = connectedProviders(keys.data ?? [], active, approved);
  const addable = addableProviders(listed);

  return (
    <>
      <ResearchModelCard active={active} connected={connected} busy={busy} guarded={guarded} />
      <VoiceCard onNote={setNote} />
      <SettingsCard title="Connected providers" note="Keys stay in the vault when you switch, so moving between these costs one click.">
        <RowList empty="Nothing connected yet.">
          {listed.map((entry) => (
            <ProviderRow
              key={entry.id}
              entry={entry}
              active={active}
              researchKey={researchKey.data}
              busy={busy}
              editing={editor === entry.id}
              onEdit={(open) => setEditor(open ? entry.id : null)}
              guarded={guarded}
              onNote={setNote}
              refresh={refresh}
            />
          ))}
        </RowList>
      </SettingsCard>
      <AddProviderCard addable={addable} active={active} busy={busy} guarded={guarded} onNote={setNote} />
      <PaneNote note={note} />
    </>
  );
}

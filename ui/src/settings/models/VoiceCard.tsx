// The dedicated Gemini Live key of voice mode.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import { GEMINI_KEY_PREFIX, GEMINI_KEY_URL } from '../../shared/vendor-site';
import { SECRET_STATUS_KEY } from '../../queries/keys';
import { Button } from '../../ui/Button';
import { Spinner } from '../../ui/Spinner';
import { Tag } from '../../ui/surfaces';
import { SettingsCard, type Note } from '../blocks/SettingsCard';
import { useSecretPresence } from '../../queries/secret-presence';
import { useBootstrapFacts } from '../queries';
import { KeyField } from './KeyField';

export const LIVE_MODEL = 'gemini-3.5-transcribe-live';
export const CLIPBOARD_REFUSED = 'The clipboard could not be read here. Paste into the field instead.';
const VOICE_KEY = 'VOICE_GEMINI_API_KEY';

export function VoiceCard({ onNote }: { onNote: (note: Note) => void }) {
  const queryClient = useQueryClient();
  const status = useSecretPresence('voice', VOICE_KEY);
  const bootstrap = useBootstrapFacts();
  const [busy, setBusy] = useState(false);
  const [replacing, setReplacing] = useState(false);
  const present = status.data?.present === true;
  const local = bootstrap.data?.localSpeech === true;
  const fallback = local ? 'Not set up — on-device recognition only' : 'Not set up — typed voice only';

  const run = async (work: () => Promise<unknown>, success: string) => {
    setBusy(true);
    try {
      await work();
      onNote({ text: success, ok: true });
      setReplacing(false);
    } catch (failure) {
      onNote({ text: errorText(failure), ok: false });
    } finally {
      setBusy(false);
      await queryClient.invalidateQueries({ queryKey: [...SECRET_STATUS_KEY, 'voice'] });
    }
  };
  const save = (key: string) =>
    void run(() => commands.secretSet('voice', VOICE_KEY, key), 'Gemini Live key saved. Corva voice will connect on next voice session.');
  const remove = () =>
    void run(
      () => commands.secretDelete('voice', VOICE_KEY),
      `Gemini Live key removed. Voice falls back to ${local ? 'on-device recognition' : 'typed input'}.`,
    );

  const info =
    `Stored in this computer's credential vault as a dedicated Live key. A Gemini research key is not reused for Live. The local core streams microphone audio to Gemini Live (${LIVE_MODEL}) only while voice mode is connected to Live — closing the panel ends the stream. ` +
    (local
      ? 'Without this key, Live runs on your Corvane account; without Live, recognition stays on this computer.'
      : 'Without this key, Live runs on your Corvane account; without Live, voice is typed only.');

  return (
    <SettingsCard title="Voice model" note={present ? 'Corva speaks and listens in real time over Gemini Live.' : `${fallback}.`} info={info}>
      <div className="settings-line">
        <span className={`status-dot status-dot-${present ? 'ok' : 'neutral'}`} aria-hidden="true" />
        <div className="settings-line-text">
          <span className="settings-line-title mono">
            {LIVE_MODEL}{' '}
            {present ? (
              <Tag tone="ok" dot>
                LIVE
              </Tag>
            ) : (
              <Tag>{local ? 'ON-DEVICE ONLY' : 'TYPED ONLY'}</Tag>
            )}
          </span>
          <span className="settings-line-detail">{present ? 'Gemini Live · Google AI Studio' : fallback}</span>
        </div>
        {present ? (
          <>
            <Button size="small" disabled={busy} onClick={() => setReplacing(!replacing)}>
              {replacing ? 'Cancel' : 'Replace key'}
            </Button>
            <Button size="small" variant="danger" disabled={busy} onClick={remove}>
              Remove
            </Button>
          </>
        ) : (
          <button
            type="button"
            className="link-button"
            onClick={() => {
              commands.openExternal(GEMINI_KEY_URL).catch((failure: unknown) => onNote({ text: errorText(failure), ok: false }));
            }}
          >
            Get API key ↗
          </button>
        )}
      </div>
      {!present || replacing ? (
        <div className="field">
          <span className="field-label">{replacing ? 'Replace API key' : 'Google AI Studio API key'}</span>
          <div className="settings-line">
            <KeyField
              label={replacing ? 'Replace API key' : 'Google AI Studio API key'}
              placeholder={`Paste Gemini API key (${GEMINI_KEY_PREFIX}…)`}
              busy={busy}
              onSubmit={save}
              onEmpty={() => onNote({ text: 'Paste a Gemini API key first.', ok: false })}
              extra={(fill) => (
                <Button
                  size="small"
                  title="Paste key from clipboard"
                  disabled={busy}
                  onClick={() => {
                    commands.clipboardRead().then(
                      (text) => {
                        const trimmed = typeof text === 'string' ? text.trim() : '';
                        if (trimmed !== '') fill(trimmed);
                      },
                      () => onNote({ text: CLIPBOARD_REFUSED, ok: false }),
                    );
                  }}
                >
                  Paste
                </Button>
              )}
            />
            {busy ? <Spinner size="mini" /> : null}
          </div>
          <p className="settings-line-detail">
            {`Enter your Gemini API key (starts with ${GEMINI_KEY_PREFIX}…). Stored in this computer's credential vault. The local core sends it to Google to authenticate Gemini Live.`}
          </p>
        </div>
      ) : null}
    </SettingsCard>
  );
}

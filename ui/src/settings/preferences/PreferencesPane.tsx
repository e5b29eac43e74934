// The Preferences pane: interface zoom, the voice microphone and the research profile.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { errorText } from '../../bridge/error-text';
import { operations } from '../../ops/operations';
import { platform, shortcutLabel } from '../../platform';
import { ProfileForm } from '../../profile/ProfileForm';
import type { StoredProfile } from '../../profile/rules';
import { PROFILE_KEY } from '../../queries/keys';
import { appStore, useAppStore } from '../../store/app-store';
import { ZOOM_MAX, ZOOM_MIN } from '../../store/zoom';
import { Button } from '../../ui/Button';
import { Icon } from '../../ui/Icon';
import { LoadingRows } from '../../ui/placeholders';
import { SheetDialog } from '../../ui/SheetDialog';
import { Fact, SettingsCard } from '../blocks/SettingsCard';
import { useSecretPresence } from '../../queries/secret-presence';
import { useBootstrapFacts } from '../queries';
import { importNoticeText, microphoneChoice } from './microphones';
import { profileFacts, profileIsEmpty } from './profile-facts';
import { useAudioInputs } from './useAudioInputs';
import { platformWording } from '../wording';

const zoomText = (zoom: number) => `${Math.round(zoom * 100)}%`;

function DisplayCard() {
  const zoom = useAppStore((state) => state.zoom);
  const value = zoomText(zoom);
  return (
    <SettingsCard
      title="Display"
      note="Zoom is a real reflow, not a scaled bitmap — type stays crisp at every stop."
      info={`${shortcutLabel('⌘+')} larger, ${shortcutLabel('⌘−')} smaller, ${shortcutLabel('⌘0')} back to 100%. Remembered on ${platformWording(platform).device} and applied to every surface, including this one.`}
    >
      <div className="settings-line">
        <span className="settings-line-title settings-line-text">Interface zoom</span>
        <div className="zoom-control">
          <Button size="small" icon="minus" aria-label="Zoom out" disabled={zoom <= ZOOM_MIN} onClick={() => appStore.getState().zoomOut()} />
          <output className="zoom-value mono" aria-label={`Zoom ${value}`}>
            {value}
          </output>
          <Button size="small" icon="plus" aria-label="Zoom in" disabled={zoom >= ZOOM_MAX} onClick={() => appStore.getState().zoomIn()} />
          <Button size="small" disabled={zoom === 1} onClick={() => appStore.getState().resetZoom()}>
            Reset
          </Button>
        </div>
      </div>
    </SettingsCard>
  );
}

function MicrophoneCard() {
  const stored = useAppStore((state) => state.micDeviceId);
  const importNotice = useAppStore((state) => state.micImportNotice);
  const importLabel = useAppStore((state) => state.micImportLabel);
  const liveKey = useSecretPresence('voice', 'VOICE_GEMINI_API_KEY');
  const bootstrap = useBootstrapFacts();
  const devices = useAudioInputs();
  const choice = microphoneChoice(devices, stored);
  const tail =
    liveKey.data?.present === true
      ? 'With a Gemini Live key saved, that audio is sent to Google until voice mode closes.'
      : bootstrap.data?.localSpeech === true
        ? 'Without Gemini Live, recognition stays on this computer.'
        : 'Without Gemini Live, voice is typed only.';
  return (
    <SettingsCard
      title="Microphone"
      note="Select the audio input device for voice mode and Gemini Live audio."
      info={`Corvane captures audio only while voice mode is open. ${tail}`}
    >
      <div className="settings-line">
        <label className="settings-line-title settings-line-text" htmlFor="settings-microphone">
          Input source
        </label>
        <select
          id="settings-microphone"
          className="select-input"
          aria-label="Microphone"
          value={choice.value}
          onChange={(event) => appStore.getState().setMicDeviceId(event.target.value === '' ? null : event.target.value)}
        >
          {choice.options.map((option) => (
            <option key={option.value === '' ? '(default)' : option.value} value={option.value} disabled={option.disabled}>
              {option.label}
            </option>
          ))}
        </select>
      </div>
      {importNotice ? (
        <p className="notice-line tone-warn" role="status">
          <Icon name="triangle-alert" size={13} filled />
          <span>{importNoticeText(importLabel)}</span>
        </p>
      ) : null}
      {choice.disconnected ? (
        <p className="notice-line tone-warn" role="status">
          <Icon name="triangle-alert" size={13} filled />
          <span> The selected microphone is disconnected. Falling back to the system default microphone until it reconnects.</span>
        </p>
      ) : null}
    </SettingsCard>
  );
}

type ProfileDialog = 'edit' | 'quiz' | null;

const PROFILE_OFFLINE = 'The research profile cannot be read while the research core is offline.';

function ProfileCard() {
  const queryClient = useQueryClient();
  const conn = useAppStore((state) => state.conn);
  const answer = useQuery({ queryKey: PROFILE_KEY, queryFn: () => operations.profile(), enabled: conn === 'connected' });
  const [dialog, setDialog] = useState<ProfileDialog>(null);
  const profile = (answer.data?.profile ?? null) as StoredProfile | null;
  const empty = profileIsEmpty(profile);
  const close = () => setDialog(null);
  const reload = () => void queryClient.invalidateQueries({ queryKey: PROFILE_KEY });
  const saved = () => {
    close();
    reload();
  };
  const remove = async () => {
    try {
      await operations.deleteProfile();
      close();
      reload();
    } catch (failure) {
      appStore.getState().setError(errorText(failure));
    }
  };
  const baseline = profile?.risk_comfort ?? '';
  return (
    <SettingsCard
      title="Research profile"
      note="Tailors research emphasis and terminology."
      info="Never a suitability call, never used to trade. The profile shapes which questions a dossier opens with and how much it explains; it is stored on this computer and sent to no one."
    >
      {/* An unread profile is not an empty one: it may exist, and setting one up could not be saved. */}
      {answer.data === undefined && answer.isError ? (
        <p className="muted settings-text">{`The research profile could not be read: ${errorText(answer.error)}`}</p>
      ) : answer.data === undefined && conn === 'disconnected' ? (
        <p className="muted settings-text">{PROFILE_OFFLINE}</p>
      ) : answer.data === undefined ? (
        <LoadingRows rows={3} />
      ) : empty ? (
        <>
          <p className="muted settings-text">No research profile set.</p>
          <div className="settings-actions">
            <Button variant="primary" onClick={() => setDialog('quiz')}>
              Set Up Profile
            </Button>
          </div>
        </>
      ) : (
        <>
          <div className="settings-facts">
            {profileFacts(profile ?? {}).map((fact) => (
              <Fact key={fact.label} label={fact.label} value={fact.value} {...(fact.tone ? { tone: fact.tone } : {})} />
            ))}
          </div>
          <div className="settings-actions">
            <Button onClick={() => setDialog('edit')}>Edit Profile</Button>
            <Button onClick={() => setDialog('quiz')}>Retake Quiz</Button>
          </div>
        </>
      )}
      <SheetDialog open={dialog === 'edit'} onClose={close} title="Edit research profile" width={640}>
        {dialog === 'edit' ? (
          <ProfileForm editing profile={profile ?? undefined} riskBaseline={baseline} onSaved={saved} onDone={close} onDelete={() => void remove()} />
        ) : null}
      </SheetDialog>
      <SheetDialog open={dialog === 'quiz'} onClose={close} title="Research profile quiz" width={640}>
        {dialog === 'quiz' ? <ProfileForm riskBaseline={empty ? undefined : baseline} onSaved={saved} onSkip={close} /> : null}
      </SheetDialog>
    </SettingsCard>
  );
}

export function PreferencesPane() {
  return (
    <>
      <DisplayCard />
      <MicrophoneCard />
      <ProfileCard />
    </>
  );
}

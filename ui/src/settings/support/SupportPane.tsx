// The Support pane: reach a person, build and review a diagnostic file, facts
// about this build and the running core, and who bills the user.
import { useState } from 'react';
import { useStore } from 'zustand';
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import { requestSetupRerun } from '../../shared/setup-rerun';
import { restartEngine } from '../../shared/restart';
import { useUpdates } from '../../shared/update/updates-context';
import { BUG_EMAIL, CONTACT_EMAIL, PRIVACY_URL, RISK_URL, TERMS_URL, VENDOR_SITE } from '../../shared/vendor-site';
import { appStore, useAppStore } from '../../store/app-store';
import { NO_UPDATE_CHANNEL_DETAIL, updateNoticeStore } from '../../store/update-notice-store';
import { useAppVersion } from '../../store/version-store';
import { useWorkspaceSlot } from '../../store/workspace-slot';
import { Button } from '../../ui/Button';
import { Icon } from '../../ui/Icon';
import { CopyButton } from '../blocks/CopyButton';
import { Fact, PaneNote, SettingsCard } from '../blocks/SettingsCard';
import { useEngineState } from '../queries';
import {
  bugReportDraft,
  contactDraft,
  fileNameOf,
  localPart,
  saveFailureText,
  UNVERIFIED_PREVIEW,
  verifyPreview,
  type DiagnosticPreview,
} from './diagnostics';
import { PreviewDialog } from './PreviewDialog';

interface Note {
  text: string;
  ok: boolean;
}

const LAST_SAVED_KEY = 'support:lastSaved';
const openQuietly = (url: string) => {
  commands.openExternal(url).catch(() => undefined);
};

function AddressRow({ address, purpose, onNote }: { address: string; purpose: string; onNote: (note: Note) => void }) {
  const { version } = useAppVersion();
  return (
    <div className="address-row" role="group" aria-label={`${address}. ${purpose}`}>
      <Icon name="mail" size={14} />
      <div className="settings-line-text">
        <span className="mono selectable">{address}</span>
        <span className="settings-line-detail">{purpose}</span>
      </div>
      <CopyButton text={address} onError={(failure) => onNote({ text: errorText(failure), ok: false })} />
      <Button
        size="small"
        onClick={() => {
          commands.openExternal(contactDraft(address, version)).catch((failure: unknown) => onNote({ text: errorText(failure), ok: false }));
        }}
      >
        Write…
      </Button>
    </div>
  );
}

function ContactCard({ onNote }: { onNote: (note: Note) => void }) {
  return (
    <SettingsCard title="Contact" note="Two addresses, both read by a person. Bug reports go faster with a diagnostic file attached.">
      <AddressRow address={CONTACT_EMAIL} purpose="General questions, account deletion, privacy requests" onNote={onNote} />
      <AddressRow address={BUG_EMAIL} purpose="Something broke — attach the diagnostic file below" onNote={onNote} />
      <div className="settings-actions">
        <button type="button" className="link-button" onClick={() => openQuietly(VENDOR_SITE)}>
          {new URL(VENDOR_SITE).host}
        </button>
        <button type="button" className="link-button" onClick={() => openQuietly(PRIVACY_URL)}>
          Privacy
        </button>
        <button type="button" className="link-button" onClick={() => openQuietly(TERMS_URL)}>
          Terms
        </button>
        <button type="button" className="link-button" onClick={() => openQuietly(RISK_URL)}>
          Risk disclosure
        </button>
      </div>
    </SettingsCard>
  );
}

function DiagnosticsCard({ note, onNote }: { note: Note | null; onNote: (note: Note | null) => void }) {
  const { version } = useAppVersion();
  const [preview, setPreview] = useState<DiagnosticPreview | null>(null);
  const [building, setBuilding] = useState(false);
  const [saving, setSaving] = useState(false);
  const [lastSaved, setLastSaved] = useWorkspaceSlot<string | null>(LAST_SAVED_KEY, null);

  const build = async () => {
    setBuilding(true);
    try {
      const verified = verifyPreview(await commands.diagnosticsPreview());
      if (!verified) throw new Error(UNVERIFIED_PREVIEW);
      setPreview(verified);
      onNote(null);
    } catch (failure) {
      onNote({ text: errorText(failure), ok: false });
    } finally {
      setBuilding(false);
    }
  };

  const save = async (withMail: boolean) => {
    if (!preview || saving) return;
    setSaving(true);
    try {
      const path = await commands.diagnosticsExport(preview.id);
      if (typeof path !== 'string') return;
      setLastSaved(path);
      const fileName = fileNameOf(path);
      const ref = preview.ref;
      setPreview(null);
      if (!withMail) {
        onNote({ text: `Saved to ${fileName}.`, ok: true });
        return;
      }
      onNote({ text: `Saved — attach ${fileName} to the mail draft.`, ok: true });
      commands.openExternal(bugReportDraft(BUG_EMAIL, ref, version, fileName)).catch((failure: unknown) => onNote({ text: errorText(failure), ok: false }));
    } catch (failure) {
      onNote({ text: saveFailureText(errorText(failure)), ok: false });
    } finally {
      setSaving(false);
    }
  };

  return (
    <SettingsCard
      title="Share app diagnostics"
      note="Builds a file describing how the app behaved — and shows you every line of it before you send it."
      info="The file carries app events (which pane you opened, which button you pressed, what failed), a system and configuration summary, a filtered slice of the core log, and any crash traceback. It deliberately excludes the core's tool log, which is where the name of every researched company and every fetched URL lives. Keys are reported as present or absent, never by value."
    >
      <div className="settings-actions">
        <Button variant="primary" busy={building} disabled={saving} onClick={() => void build()}>
          Build diagnostic file…
        </Button>
        {lastSaved !== null ? (
          <Button
            onClick={() => {
              commands.diagnosticsReveal(lastSaved).catch((failure: unknown) => onNote({ text: errorText(failure), ok: false }));
            }}
          >
            Show saved file
          </Button>
        ) : null}
      </div>
      <p className="settings-line-detail never-included">
        <Icon name="eye-off" size={12} />
        <span>Never included: the companies you researched, your questions, the model's answers, or any API key.</span>
      </p>
      <PaneNote note={note} />
      <PreviewDialog
        preview={preview}
        saving={saving}
        mailLabel={`Save & email ${localPart(BUG_EMAIL)}@`}
        onClose={() => setPreview(null)}
        onSave={(withMail) => void save(withMail)}
        onError={(failure) => onNote({ text: errorText(failure), ok: false })}
      />
    </SettingsCard>
  );
}

function AboutCard() {
  const updates = useUpdates();
  const { version } = useAppVersion();
  const conn = useAppStore((state) => state.conn);
  const coreState = useAppStore((state) => state.coreState);
  const lastError = useAppStore((state) => state.lastError);
  const noChannel = useStore(updateNoticeStore, (state) => state.noChannel);
  const engine = useEngineState();
  const connected = conn === 'connected';
  const core = connected ? engine.data : undefined;
  const status = connected
    ? `connected · uptime ${Math.floor(core?.uptime_s ?? 0)}s`
    : conn === 'connecting'
      ? 'starting…'
      : lastError
        ? lastError
        : coreState === 'restart-exhausted'
          ? 'gave up restarting'
          : 'offline';
  return (
    <SettingsCard title="About this build">
      <div className="settings-facts">
        <Fact label="App" value={version} mono />
        <Fact label="Local core" value={core?.version ?? 'not running'} mono />
        <Fact label="Mode" value={(core?.mode ?? 'research').toUpperCase()} />
        <Fact label="Caps locked" value={core?.caps_locked === true ? 'yes' : 'no'} />
        <Fact
          label="Update feed"
          value={noChannel ? NO_UPDATE_CHANNEL_DETAIL : 'checks on launch · installs when you choose'}
          tone={noChannel ? 'warn' : 'ok'}
        />
        <Fact label="Core status" value={status} tone={connected ? 'ok' : 'warn'} />
      </div>
      <div className="settings-actions">
        <Button onClick={() => void updates.check(true)}>Check for Updates…</Button>
        <Button
          onClick={() => {
            requestSetupRerun();
            appStore.getState().setPhase('setup');
          }}
        >
          Re-run Setup
        </Button>
        {!connected && conn !== 'connecting' ? (
          <Button icon="rotate-cw" onClick={() => void restartEngine(appStore, { cancelInFlight: true })}>
            Restart Core
          </Button>
        ) : null}
      </div>
    </SettingsCard>
  );
}

function BillingCard() {
  return (
    <SettingsCard
      title="Who bills you"
      note="Corvane charges nothing. These are the third parties whose keys you supply."
      info="There is no subscription, seat count or payment method in this product, and it cannot see your provider invoices. This card names who sends you a bill, not what you owe."
    >
      <div className="settings-facts">
        <Fact label="Research model" value="your LLM provider — chat and dossiers" />
        <Fact label="Fundamentals" value="IndianAPI / Genka — P/E, statements, history" />
        <Fact label="News APIs" value="Marketaux / Alpha Vantage / Currents — optional" />
        <Fact label="Brokers" value="your exchange — commissions on trades you place yourself" />
      </div>
    </SettingsCard>
  );
}

export function SupportPane() {
  const [note, setNote] = useState<Note | null>(null);
  return (
    <>
      <ContactCard onNote={setNote} />
      <DiagnosticsCard note={note} onNote={setNote} />
      <AboutCard />
      <BillingCard />
    </>
  );
}

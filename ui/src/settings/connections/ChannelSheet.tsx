// One messaging channel's settings. Secret fields always start empty, and a
// field left blank keeps what the vault holds.
import { useEffect, useRef, useState } from 'react';
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import { operations } from '../../ops/operations';
import { useAppStore } from '../../store/app-store';
import { Button } from '../../ui/Button';
import { SheetDialog } from '../../ui/SheetDialog';
import { channelValues, GATEWAY_SCOPE, storedValues, type Channel } from './channels';

export function ChannelSheet({ channel, onClose, onSaved }: { channel: Channel; onClose: () => void; onSaved: () => void }) {
  const connected = useAppStore((state) => state.conn === 'connected');
  const [typed, setTyped] = useState<Record<string, string>>({});
  const edited = useRef(new Set<string>());
  const [enable, setEnable] = useState('1');
  const [loaded, setLoaded] = useState(false);
  const [loadFailed, setLoadFailed] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);

  const load = async () => {
    setLoadFailed(false);
    try {
      const stored = storedValues(channel, await commands.gatewayValues());
      if (!alive.current) return;
      setTyped((current) => {
        const next = { ...current };
        for (const [name, value] of Object.entries(stored.fields)) if (!edited.current.has(name)) next[name] = value;
        return next;
      });
      setEnable(stored.enable);
      setLoaded(true);
    } catch {
      if (alive.current) setLoadFailed(true);
    }
  };

  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      alive.current = false;
    };
    // Loaded once per opening; "Retry settings" loads again.
  }, []);

  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      await commands.secretSetMany(GATEWAY_SCOPE, channelValues(channel, enable, typed));
      await operations.reloadGateway();
      if (alive.current) onSaved();
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      if (alive.current) setSaving(false);
    }
  };

  return (
    <SheetDialog open onClose={onClose} title={channel.title} width={420}>
      <form
        className="sheet-body"
        onSubmit={(event) => {
          event.preventDefault();
          if (!saving && connected && loaded) void save();
        }}
      >
        {loadFailed && !loaded ? (
          <p className="settings-line" role="alert">
            <span>Saved settings could not be read. Retry before saving.</span>
            <Button size="small" onClick={() => void load()}>
              Retry settings
            </Button>
          </p>
        ) : null}
        {channel.fields.map((field) => (
          <label key={field.name} className="field-line">
            <span className="field-label">{field.label}</span>
            <input
              className="text-input mono"
              type={field.secret ? 'password' : 'text'}
              aria-label={`${channel.title} ${field.label}`}
              placeholder={field.placeholder}
              autoComplete="off"
              spellCheck={false}
              value={typed[field.name] ?? ''}
              onChange={(event) => {
                edited.current.add(field.name);
                setTyped({ ...typed, [field.name]: event.target.value });
              }}
            />
          </label>
        ))}
        <p className="settings-text muted">{channel.footnote}</p>
        {error !== null ? (
          <p className="pane-note pane-note-bad" role="alert">
            {error}
          </p>
        ) : null}
        <div className="sheet-actions">
          <Button onClick={onClose}>Cancel</Button>
          <Button type="submit" variant="primary" disabled={saving || !connected || !loaded}>
            {enable === '0' ? 'Save settings' : 'Save & connect'}
          </Button>
        </div>
      </form>
    </SheetDialog>
  );
}

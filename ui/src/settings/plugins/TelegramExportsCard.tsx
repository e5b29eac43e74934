// "Telegram exports": the folder of Telegram Desktop exports news research
// reads, its chats, and the vouching that lets a group count as evidence.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { errorText } from '../../bridge/error-text';
import { operations } from '../../ops/operations';
import type { TelegramChat, TelegramState } from '../../ops/schemas/engine';
import { useAppStore } from '../../store/app-store';
import { busyField } from '../../ui/busyField';
import { Button } from '../../ui/Button';
import { SheetDialog } from '../../ui/SheetDialog';
import { Switch } from '../../ui/Switch';
import { SettingsCard } from '../blocks/SettingsCard';
import { chatLine, chatTitle, htmlExportLine, ocrLine, readError } from './telegram';

const TELEGRAM_KEY = ['news', 'telegram'] as const;

export function TelegramExportsCard() {
  const client = useQueryClient();
  const connected = useAppStore((state) => state.conn === 'connected');
  const state = useQuery({ queryKey: TELEGRAM_KEY, queryFn: ({ signal }) => operations.telegramState(signal), enabled: connected, retry: false });
  const [busy, setBusy] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [editing, setEditing] = useState(false);
  const [folder, setFolder] = useState('');
  const [vouching, setVouching] = useState<TelegramChat | null>(null);

  const save = async (change: Record<string, unknown>): Promise<boolean> => {
    await client.cancelQueries({ queryKey: TELEGRAM_KEY });
    setBusy(true);
    setSaveError(null);
    try {
      const next = await operations.setTelegram(change);
      client.setQueryData<TelegramState>(TELEGRAM_KEY, next);
      return true;
    } catch (failure) {
      setSaveError(errorText(failure));
      return false;
    } finally {
      setBusy(false);
    }
  };

  const data = state.data;
  const error = saveError ?? (state.isError ? errorText(state.error) : data ? readError(data) : null);
  const htmlLine = data ? htmlExportLine(data.html_exports) : null;
  const now = Date.now();

  const saveFolder = async () => {
    const trimmed = folder.trim();
    if (trimmed === '' || busy) return;
    if (await save({ folder: trimmed })) setEditing(false);
  };

  return (
    <SettingsCard title="Telegram exports" note="Corvane never signs in to Telegram. It reads the exports you make.">
      {state.isLoading ? (
        <div className="loading-rows" role="status" aria-label="Loading">
          <span className="skeleton" aria-hidden="true" />
          <span className="skeleton" aria-hidden="true" />
        </div>
      ) : null}
      {data ? (
        <>
          {editing ? (
            <div className="settings-line">
              <input
                className="text-input mono"
                aria-label="Export folder"
                placeholder="Folder with your Telegram Desktop exports"
                autoFocus
                {...busyField(busy)}
                value={folder}
                onChange={(event) => setFolder(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') {
                    event.preventDefault();
                    void saveFolder();
                  } else if (event.key === 'Escape') {
                    event.preventDefault();
                    event.stopPropagation();
                    event.nativeEvent.stopImmediatePropagation();
                    setEditing(false);
                  }
                }}
              />
              <Button size="small" variant="primary" disabled={busy || folder.trim() === ''} onClick={() => void saveFolder()}>
                Save
              </Button>
              <Button size="small" onClick={() => setEditing(false)}>
                Cancel
              </Button>
            </div>
          ) : (
            <div className="settings-line">
              <span className={data.folder ? 'mono selectable settings-line-text' : 'muted settings-line-text'}>{data.folder || 'No folder set'}</span>
              <Button
                size="small"
                disabled={busy}
                onClick={() => {
                  setFolder(data.folder);
                  setEditing(true);
                }}
              >
                Change…
              </Button>
            </div>
          )}
          {data.folder && !data.folder_exists ? (
            <p className="settings-text tone-warn">This folder wasn't found. Export a chat into it, or choose the folder your exports are in.</p>
          ) : null}
          {data.chats.length === 0 ? (
            <p className="muted settings-text">No chat exports in this folder yet. Export a group as shown below, and it appears here.</p>
          ) : (
            <div className="row-list">
              {data.chats.map((chat) => (
                <div key={chat.chat_id} className="line-row" role="group" aria-label={chatTitle(chat)}>
                  <div className="line-row-main">
                    <div className="line-row-text">
                      <div className="line-row-title">{chatTitle(chat)}</div>
                      <div className="line-row-detail">{chatLine(chat, data.window_hours, data.ocr, now)}</div>
                    </div>
                    <span className="switch-label">Use in research</span>
                    <Switch on={chat.enabled} label="Use in research" disabled={busy} onChange={(enabled) => void save({ chats: [{ chat_id: chat.chat_id, enabled }] })} />
                    <span className="switch-label">I vouch for this group</span>
                    <Switch
                      on={chat.vouched}
                      label="I vouch for this group"
                      disabled={busy}
                      onChange={(vouched) => (vouched ? setVouching(chat) : void save({ chats: [{ chat_id: chat.chat_id, vouched: false }] }))}
                    />
                  </div>
                </div>
              ))}
            </div>
          )}
          {htmlLine !== null ? <p className="settings-text tone-warn">{htmlLine}</p> : null}
        </>
      ) : null}
      {error !== null ? (
        <p className="pane-note pane-note-bad" role="alert">
          {error}
        </p>
      ) : null}
      <div className="connect-block">
        <h3 className="connect-title">How to export</h3>
        <ol className="export-steps">
          <li>In Telegram Desktop, open the group's ⋯ menu → Export chat history.</li>
          <li>Set Format to JSON, turn Photos on, and set From to 3 days ago.</li>
          <li>Click Export. It takes about 30 seconds per group.</li>
        </ol>
      </div>
      {data ? <p className="muted settings-text">{ocrLine(data.ocr)}</p> : null}
      {data && data.gaps.length > 0 ? (
        <ul className="status-lines" aria-label="Telegram export gaps">
          {data.gaps.map((gap) => (
            <li key={gap}>{gap}</li>
          ))}
        </ul>
      ) : null}
      {vouching ? (
        <SheetDialog open onClose={() => setVouching(null)} title={`Vouch for ${vouching.name || 'this group'}?`} width={420}>
          <p className="sheet-text">Posts from this group will count as evidence, like a news article. You take responsibility for its accuracy.</p>
          <div className="sheet-actions">
            <Button onClick={() => setVouching(null)}>Cancel</Button>
            <Button
              variant="primary"
              onClick={() => {
                const chat = vouching;
                setVouching(null);
                void save({ chats: [{ chat_id: chat.chat_id, vouched: true }] });
              }}
            >
              Confirm
            </Button>
          </div>
        </SheetDialog>
      ) : null}
    </SettingsCard>
  );
}

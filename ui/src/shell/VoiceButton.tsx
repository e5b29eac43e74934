import { devicePhrase, shortcutLabel } from '../platform';
import { appStore, useAppStore } from '../store/app-store';
import { IconButton } from '../ui/Button';

export function VoiceButton() {
  const open = useAppStore((state) => state.voiceOpen);
  const connected = useAppStore((state) => state.conn === 'connected');
  const help =
    connected || open
      ? `Voice mode (${shortcutLabel('⌘⇧V')}) — audio stays on ${devicePhrase()} unless Corva Live is on`
      : 'Voice mode needs a connected core';
  return (
    <IconButton
      label={open ? 'Put Corva to sleep' : 'Wake Corva'}
      icon="audio-lines"
      help={help}
      active={open}
      disabled={!connected && !open}
      onClick={() => appStore.getState().setVoiceOpen(!open)}
    />
  );
}

import type { OrbPhase } from './orb-model';

// The voice panel's state and the words shown for it, derived in a fixed
// order from the panel's flags.

export type PanelState =
  | 'idle'
  | 'connecting'
  | 'listening'
  | 'transcribing'
  | 'thinking'
  | 'awaitingConfirmation'
  | 'speaking'
  | 'interrupted'
  | 'error'
  | 'closed';

export type LiveState = 'off' | 'connecting' | 'listening' | 'transcribing';

export const PANEL_STATE_LABELS: Readonly<Record<PanelState, string>> = {
  idle: 'Idle',
  connecting: 'Connecting',
  listening: 'Listening',
  transcribing: 'Transcribing',
  thinking: 'Thinking',
  awaitingConfirmation: 'Confirmation needed',
  speaking: 'Speaking',
  interrupted: 'Interrupted',
  error: 'Error',
  closed: 'Closed',
};

export interface PanelFlags {
  readonly error: boolean;
  readonly confirming: boolean;
  readonly speaking: boolean;
  readonly transcribing: boolean;
  readonly listening: boolean;
  readonly busy: boolean;
  readonly live: LiveState;
}

export function panelState(flags: PanelFlags): PanelState {
  if (flags.error) return 'error';
  if (flags.confirming) return 'awaitingConfirmation';
  if (flags.speaking) return 'speaking';
  if (flags.transcribing) return 'transcribing';
  if (flags.listening) return 'listening';
  if (flags.busy) return 'thinking';
  if (flags.live === 'off') return 'idle';
  return flags.live;
}

const ACTIVE_MICROPHONE: readonly PanelState[] = ['listening', 'transcribing', 'thinking', 'speaking', 'awaitingConfirmation'];

export function microphoneMark(state: PanelState): string {
  return ACTIVE_MICROPHONE.includes(state) ? 'Microphone active' : 'Microphone idle';
}

export function orbPhase(state: PanelState, researching: boolean, dataPoints: number): OrbPhase {
  switch (state) {
    case 'error':
      return 'error';
    case 'awaitingConfirmation':
      return 'confirming';
    case 'idle':
    case 'interrupted':
    case 'closed':
      return 'idle';
    case 'thinking':
      if (researching) return 'researching';
      return dataPoints > 0 ? 'verifying' : 'thinking';
    default:
      return state;
  }
}

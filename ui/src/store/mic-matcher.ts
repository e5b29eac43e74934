// Matches a microphone imported from the earlier edition (known only by its
// label) against the audio inputs this computer has now.
import type { AppStore } from './app-store';

/** NFKC, trimmed, without a leading "Default -", lower-cased by the locale. */
export function normaliseMicLabel(label: string): string {
  return label
    .normalize('NFKC')
    .trim()
    .replace(/^default\s*-\s*/i, '')
    .toLocaleLowerCase();
}

export interface AudioInput {
  deviceId: string;
  label: string;
}

const IGNORED_DEVICE_IDS = new Set(['', 'default', 'communications']);

/** The one input whose normalised label matches, or nothing when none or several do. */
export function matchMicrophone(label: string, inputs: readonly AudioInput[]): string | undefined {
  const wanted = normaliseMicLabel(label);
  const matches = inputs.filter(
    (input) => !IGNORED_DEVICE_IDS.has(input.deviceId) && normaliseMicLabel(input.label) === wanted,
  );
  return matches.length === 1 ? matches[0]?.deviceId : undefined;
}

export interface MicMatcherDeps {
  swiftImport: () => Promise<unknown>;
  listInputs: () => Promise<AudioInput[]>;
  onDevicesChanged: (listener: () => void) => () => void;
}

export async function matchImportedMicrophone(store: AppStore, deps: MicMatcherDeps): Promise<void> {
  const state = store.getState();
  if (!state.micImportNotice || state.micDeviceId !== null) return;
  let label = state.micImportLabel;
  if (label === null) {
    try {
      const answer = (await deps.swiftImport()) as { audio_input_name?: unknown } | null;
      const name = answer?.audio_input_name;
      if (typeof name === 'string' && name.trim() !== '') label = name.trim();
    } catch {
      return;
    }
  }
  if (label === null) return;
  try {
    const chosen = matchMicrophone(label, await deps.listInputs());
    const now = store.getState();
    if (chosen !== undefined && now.micImportNotice && now.micDeviceId === null) now.setMicDeviceId(chosen);
  } catch {
    // No device list: the preferences pane shows the notice instead.
  }
}

export function browserMicDeps(swiftImport: () => Promise<unknown>): MicMatcherDeps {
  return {
    swiftImport,
    listInputs: async () => {
      const devices = navigator.mediaDevices ? await navigator.mediaDevices.enumerateDevices() : [];
      return devices
        .filter((device) => device.kind === 'audioinput')
        .map((device) => ({ deviceId: device.deviceId, label: device.label }));
    },
    onDevicesChanged: (listener) => {
      const devices = navigator.mediaDevices;
      if (!devices) return () => undefined;
      devices.addEventListener('devicechange', listener);
      return () => devices.removeEventListener('devicechange', listener);
    },
  };
}

/** Runs the matcher now and again on every change of the audio devices. */
export function installMicMatcher(store: AppStore, deps: MicMatcherDeps): () => void {
  const run = () => void matchImportedMicrophone(store, deps);
  run();
  return deps.onDevicesChanged(run);
}

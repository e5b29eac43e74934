// The options of the microphone select. Without the media permission Chromium
// lists inputs with empty ids and labels: those are left out, and such a list
// cannot tell that the chosen device is gone.
export interface AudioDevice {
  deviceId: string;
  label: string;
}

export interface MicOption {
  value: string;
  label: string;
  disabled: boolean;
}

export interface MicChoice {
  options: MicOption[];
  /** The select's value. */
  value: string;
  /** The stored device is known to be missing. */
  disconnected: boolean;
}

const PSEUDO_DEVICES = new Set(['default', 'communications']);
export const DISCONNECTED_OPTION = 'Disconnected — using system default';

/** "Default - Headset" → "Headset"; undefined without a named default. */
export function defaultDeviceName(devices: readonly AudioDevice[]): string | undefined {
  const label = devices.find((device) => device.deviceId === 'default')?.label ?? '';
  const name = label.replace(/^Default\s*-\s*/, '').trim();
  return name === '' ? undefined : name;
}

/** `devices` is undefined when this web view cannot list media devices. */
export function microphoneChoice(devices: readonly AudioDevice[] | undefined, stored: string | null): MicChoice {
  const all = devices ?? [];
  const name = defaultDeviceName(all);
  const options: MicOption[] = [{ value: '', label: name ? `System Default (${name})` : 'System Default', disabled: false }];
  const listed = all.filter((device) => device.deviceId !== '' && !PSEUDO_DEVICES.has(device.deviceId));
  listed.forEach((device, index) => {
    options.push({ value: device.deviceId, label: device.label !== '' ? device.label : `Microphone ${index + 1}`, disabled: false });
  });
  const known = devices !== undefined && all.every((device) => device.deviceId !== '');
  const present = stored !== null && listed.some((device) => device.deviceId === stored);
  const disconnected = stored !== null && !present && known;
  if (disconnected) options.push({ value: stored, label: DISCONNECTED_OPTION, disabled: true });
  return { options, value: present || disconnected ? (stored ?? '') : '', disconnected };
}

export function importNoticeText(label: string | null): string {
  const edition = label ? `the earlier macOS edition (${label})` : 'the earlier macOS edition';
  return `The microphone chosen in ${edition} could not be matched. Voice uses the system default until you choose an input here.`;
}

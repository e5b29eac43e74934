import { describe, expect, it } from 'vitest';
import { importNoticeText, microphoneChoice, type AudioDevice } from './microphones';

const DEFAULT: AudioDevice = { deviceId: 'default', label: 'Default - Headset' };
const HEADSET: AudioDevice = { deviceId: 'h1', label: 'Headset' };
const UNLABELLED: AudioDevice = { deviceId: 'u2', label: '' };
const COMMS: AudioDevice = { deviceId: 'communications', label: 'Communications - Headset' };
// What Chromium lists before the media permission: one input, no id, no label.
const HIDDEN: AudioDevice = { deviceId: '', label: '' };

describe('the microphone select', () => {
  it.each([
    ['a named default and two inputs', [DEFAULT, COMMS, HEADSET, UNLABELLED], null, ['System Default (Headset)', 'Headset', 'Microphone 2'], '', false],
    ['no default', [HEADSET], 'h1', ['System Default', 'Headset'], 'h1', false],
    ['a stored input that is gone', [DEFAULT, HEADSET], 'gone', ['System Default (Headset)', 'Headset', 'Disconnected — using system default'], 'gone', true],
    ['the permission not granted yet', [HIDDEN], 'gone', ['System Default'], '', false],
    ['no media-device support', undefined, 'gone', ['System Default'], '', false],
    ['the system default chosen', [DEFAULT, HEADSET], null, ['System Default (Headset)', 'Headset'], '', false],
  ])('%s', (_case, devices, stored, labels, value, disconnected) => {
    const choice = microphoneChoice(devices, stored);
    expect(choice.options.map((option) => option.label)).toEqual(labels);
    expect(choice.value).toBe(value);
    expect(choice.disconnected).toBe(disconnected);
    expect(choice.options.filter((option) => option.disabled).map((option) => option.value)).toEqual(disconnected ? ['gone'] : []);
  });

  it.each([
    [null, 'The microphone chosen in the earlier macOS edition could not be matched. Voice uses the system default until you choose an input here.'],
    ['Studio Mic', 'The microphone chosen in the earlier macOS edition (Studio Mic) could not be matched. Voice uses the system default until you choose an input here.'],
  ])('the import notice with the label %s', (label, text) => {
    expect(importNoticeText(label)).toBe(text);
  });
});

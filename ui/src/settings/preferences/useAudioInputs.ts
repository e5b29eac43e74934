import { useEffect, useState } from 'react';
import type { AudioDevice } from './microphones';

/** The audio inputs, read when the pane shows and again on every device change; undefined without media devices. */
export function useAudioInputs(): AudioDevice[] | undefined {
  const [devices, setDevices] = useState<AudioDevice[] | undefined>(undefined);
  useEffect(() => {
    const media = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
    if (!media || typeof media.enumerateDevices !== 'function') return undefined;
    let live = true;
    const read = () => {
      media.enumerateDevices().then(
        (list) => {
          if (!live) return;
          setDevices(list.filter((device) => device.kind === 'audioinput').map((device) => ({ deviceId: device.deviceId, label: device.label })));
        },
        () => {
          if (live) setDevices(undefined);
        },
      );
    };
    read();
    media.addEventListener('devicechange', read);
    return () => {
      live = false;
      media.removeEventListener('devicechange', read);
    };
  }, []);
  return devices;
}

// Copy with a short-lived "Copied" state: the state turns true after a
// successful copy and back after two seconds; a failed copy changes nothing.
import { useEffect, useState } from 'react';
import { copyText } from './copy-text';

export const COPIED_MS = 2_000;

export function useCopied(): [copied: boolean, copy: (text: string) => void] {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return undefined;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = (text: string) => {
    copyText(text).then(
      () => setCopied(true),
      () => undefined,
    );
  };
  return [copied, copy];
}

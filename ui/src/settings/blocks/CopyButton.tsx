// "Copy" that reads "Copied" for a moment after the text reached the clipboard.
import { useEffect, useState } from 'react';
import { Button } from '../../ui/Button';
import { copyText } from '../../ui/copy-text';

export interface CopyButtonProps {
  text: string;
  /** How long "Copied" shows, in ms. */
  copiedMs?: number;
  help?: string;
  onError: (failure: unknown) => void;
}

export function CopyButton({ text, copiedMs = 2000, help, onError }: CopyButtonProps) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return undefined;
    const timer = setTimeout(() => setCopied(false), copiedMs);
    return () => clearTimeout(timer);
  }, [copied, copiedMs]);
  return (
    <Button
      size="small"
      variant="ghost"
      {...(help !== undefined ? { title: help } : {})}
      onClick={() => {
        copyText(text).then(() => setCopied(true), onError);
      }}
    >
      {copied ? 'Copied' : 'Copy'}
    </Button>
  );
}

// The chat notice: one page-wide warning line shown above the composer,
// which other screens may set too.
import { useSyncExternalStore } from 'react';

let notice: string | null = null;
const listeners = new Set<() => void>();

export function chatNotice(): string | null {
  return notice;
}

export function setChatNotice(text: string | null): void {
  if (text === notice) return;
  notice = text;
  for (const listener of [...listeners]) listener();
}

export function subscribeChatNotice(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useChatNotice(): string | null {
  return useSyncExternalStore(subscribeChatNotice, chatNotice, chatNotice);
}

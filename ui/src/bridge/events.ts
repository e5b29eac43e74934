import { useEffect, useRef } from 'react';
import { hostObject, invokeHost } from './host-transport';

export type EventHandler = (payload: unknown) => void;
export type Unlisten = () => void;

const handlers = new Map<number, EventHandler>();
let sinkInstalled = false;

function deliver(_event: string, listenerId: number, payloadJson: string): void {
  const handler = handlers.get(listenerId);
  if (!handler) return;
  let payload: unknown;
  try {
    payload = JSON.parse(payloadJson) as unknown;
  } catch {
    payload = payloadJson;
  }
  handler(payload);
}

function installSink(): void {
  if (sinkInstalled) return;
  const host = hostObject();
  if (!host) return;
  host.setEventSink(deliver);
  sinkInstalled = true;
}

/**
 * Subscribes to a host event. Resolves with the function that ends the
 * subscription: it drops the local handler first, then tells the host.
 */
export async function listen(event: string, handler: EventHandler): Promise<Unlisten> {
  installSink();
  const listenerId = await invokeHost<number>('plugin:event|listen', { event });
  handlers.set(listenerId, handler);
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    handlers.delete(listenerId);
    invokeHost('plugin:event|unlisten', { event, eventId: listenerId }).catch(() => undefined);
  };
}

/**
 * Holds a subscription for as long as a component is mounted. A listen call
 * that completes after the owner unmounted is ended at once; a failed listen
 * is swallowed, and the owner then simply receives no events.
 */
export function useHostEvent(event: string, handler: EventHandler): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let mounted = true;
    let unlisten: Unlisten | null = null;
    listen(event, (payload) => latest.current(payload)).then(
      (stop) => {
        if (mounted) unlisten = stop;
        else stop();
      },
      () => undefined,
    );
    return () => {
      mounted = false;
      unlisten?.();
    };
  }, [event]);
}

/** For tests: forget every local handler (the host side is a fresh page anyway). */
export function resetEventHandlersForTest(): void {
  handlers.clear();
  sinkInstalled = false;
}

// The page's only door to the desktop host: the object the shell injects
// before any page script runs. Answers and errors travel as JSON text.

export type EventSink = (event: string, listenerId: number, payloadJson: string) => void;

export interface CorvaneHost {
  invoke(command: string, argsJson: string): Promise<string>;
  setEventSink(sink: EventSink): void;
}

declare global {
  interface Window {
    __corvaneHost?: CorvaneHost;
  }
}

export const HOST_UNAVAILABLE = 'Host bridge unavailable';

export type CommandArgs = Readonly<Record<string, unknown>>;

function parseJsonText(text: unknown): unknown {
  if (typeof text !== 'string') return text;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

export function hostObject(): CorvaneHost | undefined {
  return typeof window === 'undefined' ? undefined : window.__corvaneHost;
}

/**
 * Calls a host command. Resolves with the command's answer; rejects with the
 * host's error value unchanged (a message text, or a CoreError object).
 */
export async function invokeHost<T = unknown>(command: string, args: CommandArgs = {}): Promise<T> {
  const host = hostObject();
  if (!host) throw HOST_UNAVAILABLE;
  let answer: string;
  try {
    answer = await host.invoke(command, JSON.stringify(args));
  } catch (rejection) {
    throw parseJsonText(rejection);
  }
  return parseJsonText(answer) as T;
}

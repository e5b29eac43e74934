// A test double of the shell's injected bridge object for unit tests: records
// every call and answers from per-command handlers.
import type { CorvaneHost, EventSink } from '../../src/bridge/host-transport';

export interface RecordedCall {
  command: string;
  args: Record<string, unknown>;
}

export type Handler = (args: Record<string, unknown>) => unknown;

export class FakeHostBridge implements CorvaneHost {
  readonly calls: RecordedCall[] = [];
  private sink: EventSink | null = null;
  private readonly handlers = new Map<string, Handler>();
  private readonly listeners = new Map<number, string>();
  private nextListener = 1;

  constructor() {
    this.handle('plugin:event|listen', (args) => {
      const id = this.nextListener++;
      this.listeners.set(id, String(args['event']));
      return id;
    });
    this.handle('plugin:event|unlisten', (args) => {
      this.listeners.delete(Number(args['eventId']));
      return null;
    });
  }

  /** Answers a command; a handler that throws rejects the call with that value. */
  handle(command: string, handler: Handler): this {
    this.handlers.set(command, handler);
    return this;
  }

  async invoke(command: string, argsJson: string): Promise<string> {
    const args = JSON.parse(argsJson) as Record<string, unknown>;
    this.calls.push({ command, args });
    const handler = this.handlers.get(command);
    if (!handler) return 'null';
    try {
      const answer = await handler(args);
      return JSON.stringify(answer ?? null);
    } catch (error) {
      throw JSON.stringify(error instanceof Error ? error.message : error);
    }
  }

  setEventSink(sink: EventSink): void {
    this.sink = sink;
  }

  emit(event: string, payload: unknown): void {
    for (const [id, name] of this.listeners) if (name === event) this.sink?.(event, id, JSON.stringify(payload));
  }

  listening(event: string): number {
    return [...this.listeners.values()].filter((name) => name === event).length;
  }

  callsOf(command: string): RecordedCall[] {
    return this.calls.filter((c) => c.command === command);
  }

  install(): this {
    (globalThis as unknown as { window: Window }).window ??= globalThis as unknown as Window;
    window.__corvaneHost = this;
    return this;
  }
}

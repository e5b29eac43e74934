import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BridgeError } from '../../core/bridge-error';
import type { VoiceSessionAnswer, VoiceTurnAnswer } from '../../ops/schemas/voice';
import type { VoiceTurnRequest } from '../../ops/voice-ops';
import type { ContextSnapshot } from '../context/context-snapshot';
import { ContextChangedError } from '../context/gather-context';
import { TurnRunner, VoiceSessionHolder } from './turn-flow';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const session = (id: string): VoiceSessionAnswer => ({ ok: true, session_id: id, transport: null }) as VoiceSessionAnswer;
const answerFor = (turnId: string): VoiceTurnAnswer =>
  ({
    ok: true,
    turn_id: turnId,
    display_text: 'TCS rose 2%.',
    speech_text: 'TCS rose two percent.',
    exit_reason: 'answered',
    warnings: [],
    citations: [],
    data_points: [],
    client_actions: [],
    policy: { research_only: true, transaction_capability: false },
  }) as VoiceTurnAnswer;

function rig(
  turn: (request: VoiceTurnRequest) => Promise<VoiceTurnAnswer>,
  snapshot: () => Promise<ContextSnapshot> = async () => ({ context_revision: 'sha256:abc' }) as ContextSnapshot,
) {
  const log: string[] = [];
  const holder = new VoiceSessionHolder({
    sessionCreate: async () => {
      log.push('sessionCreate');
      return session('s-1');
    },
    sessionEnd: async (id) => void log.push(`sessionEnd ${id}`),
  });
  let ids = 0;
  const runner = new TurnRunner({
    session: holder,
    context: async () => void log.push('context'),
    turn: (request) => {
      log.push(`turn ${request.turnId} ${request.transcript} ${request.locale} ${request.contextRevision}`);
      return turn(request);
    },
    abort: async (sessionId, turnId) => void log.push(`abort ${sessionId} ${turnId}`),
    cancelCoreRequest: async (requestId) => void log.push(`cancel ${requestId}`),
    snapshot,
    nextRequestId: () => 100 + ids,
    newTurnId: () => `turn-${++ids}`,
    locale: () => 'en-US',
  });
  return { holder, runner, log };
}

describe('a voice turn', () => {
  it('ensures the session, sends the context, then the turn with its own ids', async () => {
    const { runner, log } = rig(async (request) => answerFor(request.turnId));
    const outcome = await runner.send('what moved TCS');
    expect(outcome).toMatchObject({ kind: 'answer', answer: { display_text: 'TCS rose 2%.' } });
    expect(log).toEqual(['sessionCreate', 'context', 'turn turn-1 what moved TCS en-US sha256:abc']);
    await runner.send('again');
    expect(log.filter((e) => e === 'sessionCreate')).toHaveLength(1);
  });

  it('refuses an answer for another turn and maps core failures to one message', async () => {
    const other = rig(async () => answerFor('someone-else'));
    expect(await other.runner.send('x')).toEqual({ kind: 'error', text: 'The voice response belongs to another turn. No action was applied.' });
    const ceiling = rig(async () => {
      throw new BridgeError('bad_status', 'too many', 429);
    });
    expect(await ceiling.runner.send('x')).toEqual({
      kind: 'error',
      text: 'The voice session reached its usage ceiling. Try again later, or type in Chat.',
    });
  });

  it('shows why the screen could not be read, and sends no turn', async () => {
    const { runner, log } = rig(
      async (request) => answerFor(request.turnId),
      () => Promise.reject(new ContextChangedError('The screen changed while checking voice context. Ask again.')),
    );
    expect(await runner.send('x')).toEqual({ kind: 'error', text: 'The screen changed while checking voice context. Ask again.' });
    expect(log.filter((e) => e.startsWith('turn'))).toEqual([]);
  });

  it('stops a turn after 30 s, cancelling the request and aborting it at the core', async () => {
    const { runner, log } = rig(() => new Promise<VoiceTurnAnswer>(() => {}));
    const pending = runner.send('slow');
    await vi.advanceTimersByTimeAsync(29_999);
    expect(log.some((e) => e.startsWith('cancel'))).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await pending).toEqual({ kind: 'timeout' });
    expect(log.slice(-2)).toEqual(['cancel 101', 'abort s-1 turn-1']);
    expect(runner.turnInFlight).toBe(false);
  });

  it('drops a late answer after a stop', async () => {
    let release: (answer: VoiceTurnAnswer) => void = () => {};
    const { runner, log } = rig((request) => new Promise((resolve) => (release = () => resolve(answerFor(request.turnId)))));
    const pending = runner.send('x');
    await vi.advanceTimersByTimeAsync(0);
    expect(runner.stop()).toBe(true);
    release(answerFor('turn-1'));
    expect(await pending).toEqual({ kind: 'dropped' });
    expect(log).toContain('abort s-1 turn-1');
    expect(runner.stop()).toBe(false);
  });
});

describe('the voice session', () => {
  it('shares a pending creation and retries after a failure', async () => {
    let calls = 0;
    const holder = new VoiceSessionHolder({
      sessionCreate: async () => {
        calls += 1;
        if (calls === 1) throw new BridgeError('transport', 'down');
        return session(`s-${calls}`);
      },
      sessionEnd: async () => undefined,
    });
    await expect(holder.ensure()).rejects.toBeInstanceOf(BridgeError);
    const [a, b] = await Promise.all([holder.ensure(), holder.ensure()]);
    expect(a.session_id).toBe('s-2');
    expect(b).toBe(a);
    expect(calls).toBe(2);
  });

  it('ends a session that answers after the panel closed, and ends an open one once', async () => {
    const ended: string[] = [];
    let answer: (value: VoiceSessionAnswer) => void = () => {};
    const holder = new VoiceSessionHolder({
      sessionCreate: () => new Promise((resolve) => (answer = resolve)),
      sessionEnd: async (id) => void ended.push(id),
    });
    const pending = holder.ensure();
    await holder.close();
    answer(session('late'));
    await expect(pending).rejects.toThrow();
    await vi.advanceTimersByTimeAsync(0);
    expect(ended).toEqual(['late']);

    const open = new VoiceSessionHolder({ sessionCreate: async () => session('s-9'), sessionEnd: async (id) => void ended.push(id) });
    await open.ensure();
    await open.close();
    await open.close();
    expect(ended).toEqual(['late', 's-9']);
  });
});

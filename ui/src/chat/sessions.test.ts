import { describe, expect, it } from 'vitest';
import { menuPlacement } from './ChatMenu';
import { chatNotice, setChatNotice, subscribeChatNotice } from './chat-notice';
import { registerChatClearHandler, requestChatClear } from './clear-handler';
import { filterSessions, openTitle, sessionAge, sortedSessions } from './sessions';

const session = (id: string, title: string, updated: number, preview = '') => ({ id, title, created_ts: 1, updated_ts: updated, preview });

describe('recents', () => {
  const list = sortedSessions([session('a', 'Banks', 10, 'HDFC deposits'), session('b', '  ', 30), session('c', 'IT names', 20)]);

  it('lists newest first and filters on the shown title or the preview', () => {
    expect(list.map((s) => s.id)).toEqual(['b', 'c', 'a']);
    expect(filterSessions(list, 'NEW').map((s) => s.id)).toEqual(['b']);
    expect(filterSessions(list, 'hdfc').map((s) => s.id)).toEqual(['a']);
    expect(filterSessions(list, '  ').map((s) => s.id)).toEqual(['b', 'c', 'a']);
  });

  it.each<[string | null, string]>([
    [null, 'New chat'],
    ['b', 'New chat'],
    ['c', 'IT names'],
    ['gone', 'Chat'],
  ])('titles the open session %j as %j', (id, title) => {
    expect(openTitle(id, list)).toBe(title);
  });

  it.each<[number, string | null]>([
    [0, null],
    [2_000_000_000 - 30, 'just now'],
    [2_000_000_000_000 - 3 * 3600 * 1000, '3h'],
  ])('ages %j as %j (seconds, or milliseconds above 10^12)', (updated, age) => {
    expect(sessionAge(updated, 2_000_000_000_000)).toBe(age);
  });
});

describe('message menu placement', () => {
  const view = { width: 1000, height: 800 };
  it.each<[{ x: number; y: number }, object]>([
    [{ x: 100, y: 100 }, { top: 100, left: 100 }],
    [{ x: 100, y: 691 }, { bottom: 109, left: 100 }],
    [{ x: 781, y: 100 }, { top: 100, right: 219 }],
    [{ x: 780, y: 690 }, { top: 690, left: 780 }],
  ])('at %j', (point, expected) => {
    expect(menuPlacement(point, view)).toEqual({ position: 'fixed', ...expected });
  });
});

describe('offered to other screens', () => {
  it('refuses a clear without a chat view or when the view refuses, and empties only its own slot', async () => {
    const refusal = 'Chat is busy or offline. Open Chat and try again after the current turn finishes.';
    await expect(requestChatClear()).rejects.toThrow(refusal);
    const first = registerChatClearHandler(async () => false);
    await expect(requestChatClear()).rejects.toThrow(refusal);
    const second = registerChatClearHandler(async () => true);
    first();
    await expect(requestChatClear()).resolves.toBeUndefined();
    second();
    await expect(requestChatClear()).rejects.toThrow(refusal);
  });

  it('tells subscribers of a changed notice only', () => {
    const heard: (string | null)[] = [];
    const stop = subscribeChatNotice(() => heard.push(chatNotice()));
    setChatNotice('a');
    setChatNotice('a');
    setChatNotice(null);
    stop();
    setChatNotice('b');
    expect(heard).toEqual(['a', null]);
    setChatNotice(null);
  });
});

import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeHostBridge } from '../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../tests/support/render-app';
import { appStore } from '../store/app-store';
import { ChatScreen } from './ChatScreen';

let host: FakeHostBridge;
let releaseHistory: (page: unknown) => void;
let releaseReply: (reply: string) => void;

const NOW_S = Math.floor(Date.now() / 1000);

beforeEach(() => {
  host = resetApp({ phase: 'shell', selection: 'chat', conn: 'connected', coreState: 'ready', chatSessionId: 's1', session: { email: 'a@example.com', provider: 'google', exp: 1 } });
  host.handle('core_request', (args) => {
    switch (args['operation']) {
      case 'chat.sessions':
        return [200, { sessions: [{ id: 's1', title: 'Banks', updated_ts: NOW_S, preview: '' }] }];
      case 'chat.history':
        return new Promise((resolve) => (releaseHistory = (page) => resolve([200, page])));
      case 'chat.send':
        return new Promise((resolve) => (releaseReply = (reply) => resolve([200, { reply }])));
      default:
        return [200, {}];
    }
  });
});

const turns = async (count = 6) => {
  await act(async () => {
    for (let turn = 0; turn < count; turn++) await settle();
  });
};

describe('an existing chat', () => {
  it('keeps its stored page when a message was sent before that page arrived', async () => {
    renderApp(<ChatScreen active />);
    await turns();
    expect(screen.getByRole('status', { name: 'Restoring the conversation' })).toBeTruthy();

    act(() => appStore.getState().setChatDraft('And the private banks?'));
    fireEvent.click(screen.getByRole('button', { name: 'Send message' }));
    await turns();
    releaseHistory({
      messages: [
        { id: 40, role: 'user', content: 'How are my banks doing?', ts: NOW_S - 600 },
        { id: 41, role: 'assistant', content: 'HDFC Bank leads the book.', ts: NOW_S - 590 },
      ],
      has_more: true,
      oldest_id: 40,
    });
    await turns();

    const messages = () => within(screen.getByRole('list', { name: 'Messages' })).getAllByRole('listitem').map((item) => item.textContent ?? '');
    expect(messages().map((text) => ['How are my banks doing?', 'HDFC Bank leads the book.', 'And the private banks?'].find((part) => text.includes(part)))).toEqual([
      'How are my banks doing?',
      'HDFC Bank leads the book.',
      'And the private banks?',
    ]);
    expect(screen.getByRole('button', { name: 'Load older messages' })).toBeTruthy();
    expect(screen.queryByRole('status', { name: 'Restoring the conversation' })).toBeNull();

    releaseReply('ICICI Bank moved most today.');
    await turns();
    expect(messages().at(-1)).toContain('ICICI Bank moved most today.');
    expect(host.callsOf('core_request').filter((call) => call.args['operation'] === 'chat.history')).toHaveLength(1);
  });
});

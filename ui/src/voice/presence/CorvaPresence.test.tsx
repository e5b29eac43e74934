import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { action, answerFor, rig } from '../../../tests/support/voice-presence-rig';
import { appStore } from '../../store/app-store';
import { Presence } from './CorvaPresence';
import type { PresenceController } from './presence-controller';

beforeEach(() => {
  // jsdom draws nothing; the orb's drawing is checked on a recording context.
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  appStore.getState().setConn('connected');
});

afterEach(() => {
  vi.restoreAllMocks();
  appStore.getState().setConn('disconnected');
});

function show(controller: PresenceController) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false, enabled: false } } });
  return render(
    <QueryClientProvider client={client}>
      <button type="button">outside</button>
      <Presence controller={controller} />
    </QueryClientProvider>,
  );
}

const panel = () => screen.getByRole('region', { name: 'Voice mode panel' });

describe('the voice panel', () => {
  it('says the microphone is off, keeps the form, and names the orb by its phase', async () => {
    const r = rig();
    show(r.controller);
    await act(() => r.controller.open());
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Microphone access is off. Typed voice still works.'));
    const orb = screen.getByRole('button', { name: 'Corva' });
    expect(document.getElementById(orb.getAttribute('aria-describedby') ?? '')?.textContent).toBe('Error');
    expect(screen.getByRole('textbox', { name: 'Question or transcript' })).toHaveProperty('disabled', false);
    expect(screen.getByRole('button', { name: 'Send' })).toHaveProperty('disabled', true);
    fireEvent.change(screen.getByRole('textbox', { name: 'Question or transcript' }), { target: { value: 'open portfolio' } });
    expect(screen.getByRole('button', { name: 'Send' })).toHaveProperty('disabled', false);
  });

  it('folds to the orb when the user works elsewhere in the window, and lists each source as its own line', async () => {
    const point = (subject: string, value: number, source: string) => ({ field: 'last_price', value, unit: 'INR', subject, as_of: null, source, freshness: 'realtime' });
    const r = rig({ localSpeech: false, turn: async (request) => answerFor(request, { data_points: [point('TCS', 4000, 'kite'), point('INFY', 1500, '')] as never }) });
    show(r.controller);
    await act(() => r.controller.open());
    r.draft = 'prices';
    await act(() => r.controller.send());
    const sources = screen.getByRole('region', { name: 'Sources' });
    expect([...sources.querySelectorAll('li')].map((li) => li.textContent)).toEqual(['TCS 4000 INR · live · kite', 'INFY 1500 INR · live']);

    fireEvent.pointerDown(panel());
    expect(panel()).toBeTruthy();
    fireEvent.pointerDown(screen.getByRole('button', { name: 'outside' }));
    expect(screen.queryByRole('region', { name: 'Voice mode panel' })).toBeNull();
    const orb = screen.getByRole('button', { name: 'Corva' });
    expect(orb.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(orb);
    expect(panel()).toBeTruthy();
  });

  it('keeps the focus in the confirmation: Enter confirms, Escape cancels', async () => {
    const r = rig({
      turn: async (request) =>
        answerFor(request, { client_actions: [action('research_restart', 'c1', { subject: 'TCS' }), action('portfolio_sync', 'c2')] }),
    });
    show(r.controller);
    await act(() => r.controller.open());
    r.draft = 'restart';
    await act(() => r.controller.send());
    const dialog = screen.getByRole('dialog', { name: 'Action confirmation' });
    expect(dialog.textContent).toContain('Confirm research_restart');
    expect(dialog.textContent).toContain('Restarts research for TCS from stage 1. The old revision is kept and stays readable — nothing is deleted.');
    expect(dialog.contains(document.activeElement)).toBe(true);
    expect(panel().querySelector('form')?.closest('[inert]')).not.toBeNull();

    fireEvent.keyDown(dialog, { key: 'Enter' });
    await waitFor(() => expect(r.receipts.map((x) => x.status)).toEqual(['confirmed']));
    expect(r.executed).toEqual(['research_restart']);
    expect(screen.queryByRole('dialog')).toBeNull();

    await act(() => r.controller.applyFromButton(action('portfolio_sync', 'c2')));
    const second = screen.getByRole('dialog', { name: 'Action confirmation' });
    expect(second.contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document.activeElement ?? second, { key: 'Escape' });
    await waitFor(() => expect(r.receipts.map((x) => [x.status, x.summary])).toEqual([['confirmed', 'Ran research_restart.'], ['denied', 'Cancelled']]));
    expect(r.executed).toEqual(['research_restart']);
    expect(screen.getByRole('region', { name: 'Action receipts' }).textContent).toContain('Cancelled');
    expect(screen.getByRole('button', { name: 'Refresh portfolio · handled' })).toHaveProperty('disabled', true);
  });

  it('adds no caption for an answer that arrives after the panel closed', async () => {
    let release: () => void = () => {};
    const r = rig({ turn: (request) => new Promise((resolve) => (release = () => resolve(answerFor(request)))) });
    show(r.controller);
    await act(() => r.controller.open());
    r.draft = 'what moved';
    let sent: Promise<void> = Promise.resolve();
    act(() => {
      sent = r.controller.send();
    });
    await waitFor(() => expect(r.log).toContain('voice.turn what moved'));
    expect(screen.getByRole('button', { name: 'Corva' }).getAttribute('aria-describedby')).not.toBeNull();
    await act(() => r.controller.close());
    release();
    await act(() => sent);
    expect(screen.queryAllByRole('listitem', { name: 'Corvane caption' })).toHaveLength(0);
    expect(screen.getAllByRole('listitem', { name: 'Your caption' })).toHaveLength(1);
  });
});

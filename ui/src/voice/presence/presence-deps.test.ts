import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../store/app-store';
import { ContextChangedError } from '../context/gather-context';
import { SCREEN_CHANGED, takeSnapshot } from './presence-deps';

describe('the voice context snapshot', () => {
  it('is refused when the desk tab changes while it is computed, and taken when nothing moves', async () => {
    const store = createAppStore({ storage: null });
    const client = new QueryClient();
    const steady = await takeSnapshot(store, client, false);
    expect(steady.context_revision).toMatch(/^sha256:[0-9a-f]{64}$/);

    const moving = takeSnapshot(store, client, false);
    queueMicrotask(() => store.getState().select(store.getState().selection === 'chat' ? 'portfolio' : 'chat'));
    const refused = await moving.catch((error: unknown) => error);
    expect(refused).toBeInstanceOf(ContextChangedError);
    expect((refused as Error).message).toBe(SCREEN_CHANGED);
  });
});

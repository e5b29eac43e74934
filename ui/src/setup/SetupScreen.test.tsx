import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeHostBridge } from '../../tests/support/fake-host';
import { resetApp, settle } from '../../tests/support/render-app';
import { appStore } from '../store/app-store';
import { SetupScreen } from './SetupScreen';

let host: FakeHostBridge;
let llm: Record<string, unknown>;

beforeEach(() => {
  llm = { provider: '', model: '', key_set: false };
  host = resetApp({ phase: 'setup', conn: 'connected', coreState: 'ready', session: { email: 'a@example.com', provider: 'google', exp: 1 } });
  host.handle('core_request', (args) => (args['operation'] === 'state.get' ? [200, { mode: 'research', llm, connected: true, uptime_s: 1, version: '0.2.18' }] : [200, {}]));
  host.handle('swift_import', () => ({ imported: false }));
  host.handle('llm_provider_keys', () => [{ provider: 'openai', stored: true, active: true }]);
});

async function show() {
  // At the root, as the page has it: the development build mounts, tears down and mounts again.
  render(
    <StrictMode>
      <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
        <SetupScreen />
      </QueryClientProvider>
    </StrictMode>,
  );
  await act(async () => {
    for (let turn = 0; turn < 6; turn++) await settle();
  });
}

describe('the setup screen under development double effects', () => {
  it('leaves "Opening Corvane…" for the form when the core has no usable model', async () => {
    await show();
    expect(screen.getByRole('button', { name: 'Launch Corvane' })).toBeTruthy();
    expect(screen.queryByRole('main', { name: 'Launching' })).toBeNull();
  });

  it('goes on to the workspace when the core already runs a stored, active key', async () => {
    llm = { provider: 'openai', model: 'gpt-6-luna', key_set: true };
    await show();
    expect(appStore.getState().phase).toBe('shell');
  });
});

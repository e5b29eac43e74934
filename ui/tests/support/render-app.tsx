// Renders a screen the way the application root does: with a query cache,
// the page's update controller, a fresh store state and a fake host.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { resetEventHandlersForTest } from '../../src/bridge/events';
import { createUpdateController } from '../../src/shared/update/update-controller';
import { UpdatesContext } from '../../src/shared/update/updates-context';
import { appStore, INITIAL_FIELDS, type AppFields } from '../../src/store/app-store';
import { FakeHostBridge } from './fake-host';

export function resetApp(fields: Partial<AppFields> = {}): FakeHostBridge {
  resetEventHandlersForTest();
  appStore.setState({ ...INITIAL_FIELDS, ...fields });
  return new FakeHostBridge().install();
}

export function renderApp(element: ReactElement) {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const updates = createUpdateController({ onRetiring: () => undefined });
  const view = render(
    <QueryClientProvider client={queryClient}>
      <UpdatesContext.Provider value={updates}>{element}</UpdatesContext.Provider>
    </QueryClientProvider>,
  );
  return { ...view, queryClient, updates };
}

export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

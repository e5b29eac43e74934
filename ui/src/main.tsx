import './zod-setup';
import './styles/fonts.css';
import './styles/tokens.css';
import './styles/base.css';
import './styles/components.css';
import { QueryClientProvider } from '@tanstack/react-query';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { commands } from './bridge/commands';
import { markPlatform } from './platform';
import { installPageGuards } from './shared/keys/page-guards';
import { appStore } from './store/app-store';
import { isCatalogueProvider } from './catalogue/provider-ids';
import { runSwiftImport } from './store/swift-import';
import { AppRoot } from './startup/AppRoot';
import { createQueryClient, installWindowFocus } from './startup/query-client';
import { MirrorFeeder } from './tray/MirrorFeeder';
import { TrayPage } from './tray/TrayPage';

markPlatform();
const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('The page has no root element.');
const root = createRoot(rootElement);

if (window.location.hash === '#tray') {
  // The tray page: no query cache, no start-up, nothing read from the store;
  // like the main window it is never reloaded by a key.
  installPageGuards();
  root.render(
    <StrictMode>
      <TrayPage />
    </StrictMode>,
  );
} else {
  void runSwiftImport(appStore, commands.swiftImport, isCatalogueProvider);
  installWindowFocus();
  const queryClient = createQueryClient();
  root.render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <AppRoot />
        <MirrorFeeder />
      </QueryClientProvider>
    </StrictMode>,
  );
}

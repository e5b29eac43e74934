// The six settings panes: what each is called, what search finds it by, its
// icon, and the footer that states its boundary and where its data lives.
import type { SettingsPane } from '../store/surfaces';

export interface PaneDescriptor {
  id: SettingsPane;
  title: string;
  subtitle: string;
  keywords: readonly string[];
  icon: string;
}

export const PANES: readonly PaneDescriptor[] = [
  {
    id: 'account',
    title: 'Account',
    subtitle: 'Who is signed in on this computer, and where your data lives.',
    // The keyring words are this platform's names for where the credentials live.
    keywords: ['sign in', 'sign out', 'email', 'display name', 'delete account', 'privacy', 'google', 'apple', 'credential manager', 'secret service', 'keyring', 'vault', 'local data'],
    icon: 'user',
  },
  {
    id: 'models',
    title: 'Models',
    subtitle: 'The model that writes your research, and the voice that speaks it.',
    keywords: ['llm', 'provider', 'api key', 'research model', 'voice', 'gemini', 'chatgpt', 'codex', 'openai', 'claude'],
    icon: 'cpu',
  },
  {
    id: 'connections',
    title: 'Connections',
    subtitle: 'Brokers, holdings files and gateways — every one read-only.',
    keywords: ['broker', 'kite', 'zerodha', 'holdings', 'csv', 'gateway', 'telegram', 'messaging', 'credentials'],
    icon: 'link',
  },
  {
    id: 'plugins',
    title: 'Plugins',
    subtitle: 'Financial data sources your research can read.',
    keywords: ['data source', 'marketplace', 'mcp', 'openapi', 'fundamentals', 'prices', 'news', 'filings', 'transcripts', 'macro', 'telegram', 'exports', 'groups', 'screenshots'],
    icon: 'puzzle',
  },
  {
    id: 'preferences',
    title: 'Preferences',
    subtitle: 'Display, microphone and your research profile.',
    keywords: ['zoom', 'display', 'microphone', 'mic', 'audio', 'research profile', 'quiz'],
    icon: 'sliders-horizontal',
  },
  {
    id: 'support',
    title: 'Support',
    subtitle: 'Reach a person, and build a diagnostic file you can read first.',
    keywords: ['help', 'contact', 'bug', 'diagnostics', 'logs', 'version', 'update', 'costs', 'about', 'restart core'],
    icon: 'life-buoy',
  },
];

export function paneById(id: SettingsPane): PaneDescriptor {
  return PANES.find((pane) => pane.id === id) ?? (PANES[0] as PaneDescriptor);
}

/** The chosen pane when it names one, else the first. */
export function selectedPane(stored: unknown): PaneDescriptor {
  return PANES.find((pane) => pane.id === stored) ?? (PANES[0] as PaneDescriptor);
}

/** Canonical decomposition without the combining marks, lower-cased: "Mícrophone" → "microphone". */
export function foldForSearch(text: string): string {
  return text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}

/** The panes whose title or a keyword holds the trimmed query; all of them for an empty one. */
export function matchingPanes(query: string, panes: readonly PaneDescriptor[] = PANES): PaneDescriptor[] {
  const wanted = foldForSearch(query.trim());
  if (wanted === '') return [...panes];
  return panes.filter((pane) => [pane.title, ...pane.keywords].some((word) => foldForSearch(word).includes(wanted)));
}

export const noMatchText = (query: string): string => `No settings match “${query.trim()}”.`;

// The command palette's entries and its search: the fixed commands, the
// holdings and research subjects from the core, a subsequence score that
// keeps the groups in order, and "Ask Corva" for anything else. Pure.
import { shortcutLabel } from '../platform';
import type { SettingsPane, Surface } from '../store/surfaces';

export type PaletteAction =
  | { kind: 'show'; surface: Surface; pane?: SettingsPane }
  | { kind: 'new-chat' }
  | { kind: 'switch-chat' }
  | { kind: 'refresh' }
  | { kind: 'zoom'; step: 'in' | 'out' | 'reset' }
  | { kind: 'holding'; key: string }
  | { kind: 'research'; subject: string }
  | { kind: 'ask'; prompt: string };

export interface PaletteEntry {
  id: string;
  group: string;
  title: string;
  subtitle: string;
  icon: string;
  shortcut?: string;
  action: PaletteAction;
}

const fixed = (id: string, group: string, title: string, subtitle: string, icon: string, shortcut: string | null, action: PaletteAction): PaletteEntry =>
  shortcut === null ? { id, group, title, subtitle, icon, action } : { id, group, title, subtitle, icon, shortcut: shortcutLabel(shortcut), action };

export const FIXED_COMMANDS: readonly PaletteEntry[] = [
  fixed('nav.research', 'Go to', 'Research', 'Workspace · dossiers, IPOs and the audit', 'file-search', '⌘1', { kind: 'show', surface: 'research' }),
  fixed('nav.chat', 'Go to', 'Chat', 'Workspace · ask Corva', 'messages-square', '⌘2', { kind: 'show', surface: 'chat' }),
  fixed('nav.portfolio', 'Go to', 'Portfolio', 'Workspace · the book and ledger', 'briefcase', '⌘3', { kind: 'show', surface: 'portfolio' }),
  fixed('nav.market', 'Go to', 'Market', 'Workspace · why the market moved, after the close', 'chart-line', '⌘4', { kind: 'show', surface: 'market' }),
  fixed('nav.news', 'Go to', 'News', 'Market wire · India, macro and world risk', 'newspaper', '⌘5', { kind: 'show', surface: 'news' }),
  fixed('nav.settings', 'Go to', 'Settings', 'Account, models, connections, plugins', 'settings', '⌘6', { kind: 'show', surface: 'settings' }),
  fixed('nav.plugins', 'Go to', 'Plugins', 'Settings · financial data sources', 'puzzle', null, { kind: 'show', surface: 'settings', pane: 'plugins' }),
  fixed('chat.new', 'Workspace', 'New chat', 'A blank session · facts and dossiers stay', 'square-pen', '⌘N', { kind: 'new-chat' }),
  fixed('chat.switch', 'Workspace', 'Switch chat…', 'Search and open a previous chat', 'message-square-text', null, { kind: 'switch-chat' }),
  fixed('refresh', 'Actions', 'Refresh now', 'Update the current workspace', 'rotate-cw', '⌘R', { kind: 'refresh' }),
  fixed('zoom.in', 'Actions', 'Zoom In', 'Make the interface larger', 'zoom-in', '⌘+', { kind: 'zoom', step: 'in' }),
  fixed('zoom.out', 'Actions', 'Zoom Out', 'Make the interface smaller', 'zoom-out', '⌘\u2212', { kind: 'zoom', step: 'out' }),
  fixed('zoom.reset', 'Actions', 'Actual Size', 'Reset interface zoom to 100%', 'rotate-ccw', '⌘0', { kind: 'zoom', step: 'reset' }),
];

export interface HoldingLike {
  asset_class?: string | undefined;
  symbol: string;
  name?: string | undefined;
  exchange?: string | undefined;
  venue?: string | undefined;
  id?: string | number | undefined;
}

/** A holding's key: venue, exchange, symbol and id, each empty when absent, joined by ":". */
export function holdingKey(holding: HoldingLike): string {
  return [holding.venue ?? '', holding.exchange ?? '', holding.symbol, holding.id === undefined ? '' : String(holding.id)].join(':');
}

/** The "Holdings" and "Research" entries built from the core's answers. */
export function dataEntries(holdings: readonly HoldingLike[], dossierSubjects: readonly (string | undefined)[]): PaletteEntry[] {
  const equities = holdings.filter((holding) => holding.asset_class === 'equity');
  const holdingEntries = equities.map((holding): PaletteEntry => {
    const key = holdingKey(holding);
    const detail = holding.name || holding.exchange || '';
    return {
      id: `holding.${key}`,
      group: 'Holdings',
      title: holding.symbol,
      subtitle: `Holding · ${detail}`,
      icon: 'briefcase',
      action: { kind: 'holding', key },
    };
  });
  const subjects = [...new Set([...dossierSubjects.filter((subject): subject is string => !!subject), ...equities.map((holding) => holding.symbol)])].sort();
  const researchEntries = subjects.map(
    (subject): PaletteEntry => ({
      id: `dossier.${subject}`,
      group: 'Research',
      title: `Open ${subject} dossier`,
      subtitle: 'Research · evidence and conclusion',
      icon: 'file-search',
      action: { kind: 'research', subject },
    }),
  );
  return [...holdingEntries, ...researchEntries];
}

/**
 * Subsequence score of a lower-cased query in a lower-cased text, counted in
 * code points; lower is better, null is no match.
 */
export function matchScore(query: string, text: string): number | null {
  const q = Array.from(query);
  const t = Array.from(text);
  if (q.length === 0) return 0;
  let position = 0;
  let matched = 0;
  let gaps = 0;
  for (const ch of t) {
    if (position < q.length && ch === q[position]) {
      matched += 1;
      position += 1;
    } else if (matched > 0) {
      gaps += 1;
    }
  }
  return position === q.length ? gaps + (t.length - matched) : null;
}

export const ASK_ID = 'ask';

/** The entries a query shows: matches by group order then score, and "Ask Corva" last. */
export function filterEntries(entries: readonly PaletteEntry[], query: string): PaletteEntry[] {
  const trimmed = query.trim();
  if (trimmed === '') return entries.slice();
  const lowered = query.toLowerCase();
  const groupOrder = new Map<string, number>();
  entries.forEach((entry, index) => {
    if (!groupOrder.has(entry.group)) groupOrder.set(entry.group, index);
  });
  const scored: { entry: PaletteEntry; score: number; index: number }[] = [];
  entries.forEach((entry, index) => {
    const score = matchScore(lowered, `${entry.title} ${entry.subtitle}`.toLowerCase());
    if (score !== null) scored.push({ entry, score, index });
  });
  scored.sort((a, b) => (groupOrder.get(a.entry.group) ?? 0) - (groupOrder.get(b.entry.group) ?? 0) || a.score - b.score || a.index - b.index);
  return [
    ...scored.map((item) => item.entry),
    {
      id: ASK_ID,
      group: 'Ask Corva',
      title: `Ask Corva: ${trimmed}`,
      subtitle: 'Opens in Chat · press Return there to send',
      icon: 'messages-square',
      action: { kind: 'ask', prompt: trimmed },
    },
  ];
}

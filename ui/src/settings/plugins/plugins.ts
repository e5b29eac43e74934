// What the plugins pane says about a plugin: badge, monogram, quota, probes,
// and which plugins a search and a kind chip list.
import type { PluginProbe, PluginRecord } from '../../ops/schemas/engine';

export const DATA_KINDS = ['fundamentals', 'prices', 'news', 'filings', 'transcripts', 'macro'] as const;
export type DataKind = (typeof DATA_KINDS)[number];

export const capitalised = (text: string) => (text === '' ? text : text.charAt(0).toUpperCase() + text.slice(1));

/** A key the user must paste: any authentication but none or a broker connection. */
export const needsKey = (plugin: Pick<PluginRecord, 'auth'>) => plugin.auth.type !== 'none' && plugin.auth.type !== 'broker';

export function pluginBadge(plugin: Pick<PluginRecord, 'badge' | 'license_class'>): string {
  if (plugin.badge !== '') return plugin.badge;
  switch (plugin.license_class) {
    case 'public-domain':
      return 'Public data';
    case 'exchange-licensed':
      return 'Licensed';
    case 'commercial':
      return 'Commercial';
    default:
      return 'Personal use';
  }
}

const MONOGRAMS: Readonly<Record<string, string>> = { indianapi: 'IA', alphavantage: 'AV', genka: 'Gk', rss: 'RSS' };

export function monogram(plugin: Pick<PluginRecord, 'id' | 'name'>): string {
  const known = MONOGRAMS[plugin.id];
  if (known) return known;
  return plugin.name
    .split(/\s+/)
    .filter((word) => word !== '')
    .slice(0, 2)
    .map((word) => word.charAt(0))
    .join('')
    .toUpperCase();
}

export const quotaText = (plugin: Pick<PluginRecord, 'quota' | 'quota_remaining'>) =>
  `${plugin.quota_remaining} of ${plugin.quota.daily} ${plugin.quota.unit} left today`;

export function probeText(probe: Pick<PluginProbe, 'status' | 'symbol' | 'exchange' | 'rows'>): string {
  const target = [probe.symbol ?? '', probe.exchange ?? ''].filter((part) => part !== '').join(' · ');
  switch (probe.status) {
    case 'entitled':
      return `${target}: ${probe.rows} rows returned`;
    case 'no_coverage':
      return `No data returned for ${target}`;
    case 'key_rejected':
      return 'Key rejected — replace it and recheck';
    case 'quota':
      return 'Account quota reached — recheck after reset';
    case 'not_entitled':
      return 'Your account does not include this data';
    case 'poll_floor':
      return 'Recently checked — try again in a few minutes';
    default:
      return 'Could not verify this data — recheck the connection';
  }
}

/** The tool's name as shown: underscores as spaces, first letter upper-cased. */
export const toolName = (tool: string) => capitalised(tool.replaceAll('_', ' '));

export interface PluginFilter {
  installedOnly: boolean;
  kind: string | null;
  search: string;
}

export function listedPlugins(plugins: readonly PluginRecord[], filter: PluginFilter): PluginRecord[] {
  const wanted = filter.search.trim().toLowerCase();
  return plugins.filter((plugin) => {
    if (filter.installedOnly && !plugin.installed) return false;
    if (filter.kind !== null && !plugin.kinds.includes(filter.kind)) return false;
    if (wanted === '') return true;
    return [plugin.name, plugin.summary, plugin.universe, plugin.kinds.join(' ')].join(' ').toLowerCase().includes(wanted);
  });
}

/** The tool is approved while its `approved_until` (Unix seconds) lies ahead. */
export const approvedNow = (plugin: Pick<PluginRecord, 'approved_until'>, tool: string, nowMs: number) =>
  (plugin.approved_until[tool] ?? 0) * 1000 > nowMs;

// The messaging channels the core's gateway runs, their vault names, and how
// the card reads their state.
export interface ChannelField {
  name: string;
  label: string;
  placeholder: string;
  secret?: boolean;
}

export interface Channel {
  id: string;
  title: string;
  enableKey: string;
  fields: readonly ChannelField[];
  footnote: string;
}

export const GATEWAY_SCOPE = 'gateway';

export const CHANNELS: readonly Channel[] = [
  {
    id: 'telegram',
    title: 'Telegram',
    enableKey: 'TELEGRAM_ENABLED',
    fields: [
      { name: 'TELEGRAM_BOT_TOKEN', label: 'Bot token', placeholder: '123456789:AAE…', secret: true },
      { name: 'TELEGRAM_OPERATOR_ID', label: 'Your user id', placeholder: '123456789' },
      { name: 'TELEGRAM_QUIET_HOURS', label: 'Quiet hours', placeholder: '23:00-07:00' },
      { name: 'TELEGRAM_NOTIFY_KINDS', label: 'Notify kinds', placeholder: 'status,error' },
    ],
    footnote:
      'Token from @BotFather. Find your numeric id with @userinfobot — only this account is ever answered. First contact: open the bot and press /start once. Quiet hours hold status pings; errors break through.',
  },
  {
    id: 'discord',
    title: 'Discord',
    enableKey: 'DISCORD_ENABLED',
    fields: [
      { name: 'DISCORD_BOT_TOKEN', label: 'Bot token', placeholder: 'MTA…', secret: true },
      { name: 'DISCORD_OPERATOR_ID', label: 'Your user id', placeholder: 'numeric id' },
    ],
    footnote: 'Developer Portal → Bot → token. Enable the Message Content intent. DMs only.',
  },
  {
    id: 'slack',
    title: 'Slack',
    enableKey: 'SLACK_ENABLED',
    fields: [
      { name: 'SLACK_BOT_TOKEN', label: 'Bot token (xoxb-)', placeholder: 'xoxb-…', secret: true },
      { name: 'SLACK_APP_TOKEN', label: 'App token (xapp-)', placeholder: 'xapp-…', secret: true },
      { name: 'SLACK_OPERATOR_ID', label: 'Your member id', placeholder: 'U0123ABC' },
    ],
    footnote:
      'Socket Mode (no public URL): enable Socket Mode, scopes chat:write + im:history + im:read, connections:write for the app token.',
  },
  {
    id: 'signal',
    title: 'Signal',
    enableKey: 'SIGNAL_ENABLED',
    fields: [
      { name: 'SIGNAL_HTTP_URL', label: 'signal-cli REST URL', placeholder: 'http://127.0.0.1:8080' },
      { name: 'SIGNAL_ACCOUNT', label: 'Bot number', placeholder: '+91…' },
      { name: 'SIGNAL_OPERATOR_NUMBER', label: 'Your number', placeholder: '+91…' },
      { name: 'SIGNAL_ALLOW_REMOTE_DAEMON', label: 'Allow remote daemon (0/1)', placeholder: '0' },
    ],
    footnote:
      'Runs against a local signal-cli REST daemon (it holds the Signal keys). Register/link the bot number there first.',
  },
  {
    id: 'matrix',
    title: 'Matrix',
    enableKey: 'MATRIX_ENABLED',
    fields: [
      { name: 'MATRIX_HOMESERVER', label: 'Homeserver', placeholder: 'https://matrix.example.org' },
      { name: 'MATRIX_ACCESS_TOKEN', label: 'Access token', placeholder: 'syt_…', secret: true },
      { name: 'MATRIX_OPERATOR_ID', label: 'Your Matrix id', placeholder: '@you:server' },
    ],
    footnote: 'Plain-text DMs via /sync (no E2EE for the bot account). Invites from your id are auto-joined.',
  },
  {
    id: 'email',
    title: 'Email',
    enableKey: 'EMAIL_ENABLED',
    fields: [
      { name: 'EMAIL_ADDRESS', label: 'Bot address', placeholder: 'corvane@…' },
      { name: 'EMAIL_SHARED_SECRET', label: 'Message verification secret', placeholder: 'Required for incoming messages', secret: true },
      { name: 'EMAIL_PASSWORD', label: 'App password', placeholder: '…', secret: true },
      { name: 'EMAIL_IMAP_HOST', label: 'IMAP host', placeholder: 'imap.example.com' },
      { name: 'EMAIL_SMTP_HOST', label: 'SMTP host', placeholder: 'smtp.example.com' },
      { name: 'EMAIL_SMTP_PORT', label: 'SMTP port', placeholder: '587' },
      { name: 'EMAIL_IMAP_PORT', label: 'IMAP port', placeholder: '993' },
      { name: 'EMAIL_OPERATOR_ADDRESS', label: 'Your address', placeholder: 'you@…' },
    ],
    footnote: 'IMAP poll + SMTP send. Use an app password (Gmail: 2FA → App passwords).',
  },
  {
    id: 'irc',
    title: 'IRC',
    enableKey: 'IRC_ENABLED',
    fields: [
      { name: 'IRC_SERVER', label: 'Server', placeholder: 'irc.example.net' },
      { name: 'IRC_PORT', label: 'Port', placeholder: '6697' },
      { name: 'IRC_NICK', label: 'Bot nick', placeholder: 'corvane-bot' },
      { name: 'IRC_SHARED_SECRET', label: 'Message verification secret', placeholder: 'Required for incoming messages', secret: true },
      { name: 'IRC_PASSWORD', label: 'Server password (optional)', placeholder: '', secret: true },
      { name: 'IRC_OPERATOR_NICK', label: 'Your nick', placeholder: 'operator' },
      { name: 'IRC_CHANNEL', label: 'Channel (announce-only)', placeholder: '#corvane' },
      { name: 'IRC_USE_TLS', label: 'Use TLS (0/1)', placeholder: '1' },
    ],
    footnote: 'TLS on 6697 by default. DMs to the bot nick only; channel traffic is ignored.',
  },
  {
    id: 'ntfy',
    title: 'ntfy',
    enableKey: 'NTFY_ENABLED',
    fields: [
      { name: 'NTFY_SERVER_URL', label: 'Server (HTTPS)', placeholder: 'https://ntfy.example.com' },
      { name: 'NTFY_TOPIC', label: 'Private reserved topic', placeholder: 'corvane-private' },
      { name: 'NTFY_TOKEN', label: 'Access token (required)', placeholder: 'tk_…', secret: true },
    ],
    footnote:
      'Reserve the topic with anonymous access denied (deny-all), then use its owner’s access token. Sign in to the ntfy app to chat.',
  },
];

/** Every vault name of a channel: its enable key, then its fields in table order. */
export const channelNames = (channel: Channel): string[] => [channel.enableKey, ...channel.fields.map((field) => field.name)];

/** Every gateway name of the table, in table order: what `secret_status` is asked for. */
export const GATEWAY_NAMES: readonly string[] = CHANNELS.flatMap(channelNames);

export interface ReportedChannel {
  channel: string;
  configured?: boolean | undefined;
  enabled?: boolean | undefined;
  connected?: boolean | undefined;
  last_error?: string | undefined;
  ready?: unknown;
  setup_required?: unknown;
}

/** The names present in the vault, from a `secret_status` answer. */
export function presentNames(answer: unknown): Set<string> {
  const secrets = typeof answer === 'object' && answer !== null ? (answer as { secrets?: unknown }).secrets : undefined;
  const present = new Set<string>();
  if (!Array.isArray(secrets)) return present;
  for (const entry of secrets as unknown[]) {
    const item = entry as { name?: unknown; present?: unknown } | null;
    if (item && typeof item.name === 'string' && item.present === true) present.add(item.name);
  }
  return present;
}

export const channelStored = (channel: Channel, present: ReadonlySet<string>) => channelNames(channel).some((name) => present.has(name));

/**
 * On when the core says so; when it says nothing (no `enabled`, or no report
 * at all while it is offline), when the enable key is stored and was not
 * switched off. Without the stored values, a stored key counts as on.
 */
export function channelOn(channel: Channel, reported: ReportedChannel | undefined, present: ReadonlySet<string>, enabled?: ReadonlyMap<string, string>): boolean {
  if (reported?.enabled !== undefined) return reported.enabled;
  return present.has(channel.enableKey) && enabled?.get(channel.enableKey) !== '0';
}

export const channelLive = (reported: ReportedChannel | undefined) => reported?.connected === true || reported?.ready === true;

const filled = (value: unknown): value is string => typeof value === 'string' && value !== '';

export function channelStatus(reported: ReportedChannel | undefined, on: boolean): string {
  if (!reported) return on ? 'On — core offline' : 'Not set up';
  if (filled(reported.setup_required)) return `setup: ${reported.setup_required}`;
  if (filled(reported.last_error)) return reported.last_error;
  if (reported.connected) return 'connected';
  if (reported.configured) return 'configured (connecting…)';
  return 'off';
}

/** What "Save" stores: the enable value, and each field typed in; a blank one keeps what is stored. */
export function channelValues(channel: Channel, enable: string, typed: Readonly<Record<string, string>>): Record<string, string> {
  const values: Record<string, string> = { [channel.enableKey]: enable };
  for (const field of channel.fields) {
    const text = (typed[field.name] ?? '').trim();
    if (text !== '') values[field.name] = text;
  }
  return values;
}

/** The non-secret stored values and the enable value from `gateway_values`. */
export function storedValues(channel: Channel, answer: unknown): { fields: Record<string, string>; enable: string } {
  const source = typeof answer === 'object' && answer !== null ? (answer as Record<string, unknown>) : {};
  const values = typeof source['values'] === 'object' && source['values'] !== null ? (source['values'] as Record<string, unknown>) : source;
  const fields: Record<string, string> = {};
  for (const field of channel.fields) {
    const value = values[field.name];
    if (!field.secret && typeof value === 'string') fields[field.name] = value;
  }
  const enable = values[channel.enableKey];
  return { fields, enable: typeof enable === 'string' ? enable : '1' };
}

/** The stored enable values ("1" or "0") from a `gateway_values` answer, by enable key. */
export function enableValues(answer: unknown): Map<string, string> {
  const values = new Map<string, string>();
  for (const channel of CHANNELS) values.set(channel.enableKey, storedValues(channel, answer).enable);
  return values;
}

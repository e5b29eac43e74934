// Thin, named wrappers over the host commands. Argument keys are camelCase;
// optional arguments the caller does not have are sent as null where the
// host reads "or null", and left out where they go only when given.
import { invokeHost } from './host-transport';
import { nextRequestId } from './request-id';

type Scalar = string | number | boolean | null;

const call = <T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> =>
  invokeHost<T>(command, args);

export interface AccountPasswordArgs {
  intent: string;
  email: string;
  password?: string;
}

export interface KiteArgs {
  expectedUserId?: string | null;
  requestId?: number;
}

const kiteArgs = (args: KiteArgs = {}) => ({
  expectedUserId: args.expectedUserId ?? null,
  requestId: args.requestId ?? nextRequestId(),
});

/** The command namespace: one module object, so a screen can load a wrapper on demand. */
export const commands = {
  accountDelete: () => call<null>('account_delete'),
  accountPassword: (args: AccountPasswordArgs) =>
    call('account_password', { intent: args.intent, email: args.email, password: args.password ?? '' }),
  authState: () => call('auth_state'),
  bootstrap: () => call('bootstrap'),
  brokerAuthCancel: (requestId: number) => call('broker_auth_cancel', { requestId }),
  brokerCredentialStatus: () => call('broker_credential_status'),
  cancelCoreRequest: (requestId: number) => call('cancel_core_request', { requestId }),
  clipboardRead: () => call<string>('clipboard_read'),
  clipboardWrite: (text: string) => call('clipboard_write', { text }),
  codexAuthStatus: () => call('codex_auth_status'),
  coreEnsureStarted: () => call('core_ensure_started'),
  coreRestart: () => call('core_restart'),
  coreStatus: () => call('core_status'),
  diagnosticsExport: (reportId: string) => call('diagnostics_export', { reportId }),
  diagnosticsPreview: () => call('diagnostics_preview'),
  diagnosticsReveal: (path: string) => call('diagnostics_reveal', { path }),
  gatewayValues: () => call('gateway_values'),
  importCsvFile: (extensions?: readonly string[] | null) => call('import_csv', { extensions: extensions ?? null }),
  importPdfFile: () => call('import_pdf'),
  kiteCredentialsEntry: (args?: KiteArgs) => call('kite_credentials_entry', kiteArgs(args)),
  kiteDisconnect: () => call('kite_disconnect'),
  kiteExchange: (args?: KiteArgs) => call('kite_exchange', kiteArgs(args)),
  kiteLoginStart: (args?: KiteArgs) => call('kite_login_start', kiteArgs(args)),
  kiteStatus: () => call('kite_status'),
  llmProviderActivate: (provider: string, model: string, baseUrl?: string | null) =>
    call('llm_provider_activate', { provider, model, baseUrl: baseUrl ?? null }),
  llmProviderKeySet: (provider: string, key: string) => call('llm_provider_key_set', { provider, key }),
  llmProviderKeys: () => call('llm_provider_keys'),
  llmProviderRemove: (provider: string) => call('llm_provider_remove', { provider }),
  newsThumbnail: (url: string) => call('news_thumbnail', { url }),
  oauthAppleNative: () => call('oauth_apple_native'),
  oauthAppleStart: () => call('oauth_apple_start'),
  oauthCancel: () => call('oauth_cancel'),
  oauthGoogleDeviceStart: () => call('oauth_google_device_start'),
  oauthGooglePaste: (address: string) => call('oauth_google_paste', { address }),
  oauthGoogleStart: () => call('oauth_google_start'),
  openExternal: (url: string) => call('open_external', { url }),
  pluginConnect: (id: string, installed: boolean, key: string | null) => call('plugin_connect', { id, installed, key }),
  pluginInstall: (preview: unknown, key: string | null) => call('plugin_install', { preview, key }),
  pluginPreview: (body: unknown) => call('plugin_preview', { body }),
  pluginRecheck: (id: string) => call('plugin_recheck', { id }),
  pluginRemove: (id: string, needsKey: boolean) => call('plugin_remove', { id, needsKey }),
  pluginUpdate: (id: string, fields: unknown) => call('plugin_update', { id, fields }),
  quitApp: () => call<null>('quit_app'),
  revealPath: () => call('reveal_path'),
  secretDelete: (scope: string, name: string) => call('secret_delete', { scope, name }),
  secretSet: (scope: string, name: string, value: string) => call('secret_set', { scope, name, value }),
  secretSetEnabled: (scope: string, name: string, enabled: boolean) =>
    call('secret_set_enabled', { scope, name, enabled }),
  secretSetMany: (scope: string, values: Readonly<Record<string, string>>) =>
    call('secret_set_many', { scope, values }),
  secretStatus: (scope: string, names: readonly string[]) => call('secret_status', { scope, names }),
  sessionVerify: () => call('session_verify'),
  showMain: () => call<null>('show_main'),
  signOut: () => call<null>('sign_out'),
  speechSpeak: (text: string) => call('speech_speak', { text, requestId: nextRequestId() }),
  // Always a fresh id, never the id of the speech it stops: the host stops every older one.
  speechStop: () => call('speech_stop', { requestId: nextRequestId() }),
  speechTranscribe: (pcm: string, contextualStrings: readonly string[]) =>
    call('speech_transcribe', { pcm, contextualStrings, requestId: nextRequestId() }),
  swiftImport: () => call('swift_import'),
  swiftImportStatus: () => call('swift_import_status'),
  swiftKeychainImport: () => call('swift_keychain_import'),
  trayMirrorGet: () => call('tray_mirror_get'),
  trayMirrorSet: (snapshot: unknown) => call<null>('tray_mirror_set', { snapshot }),
  updateCancel: (offerId: string) => call('update_cancel', { offerId }),
  updateCheck: (userInitiated = false) => call('update_check', { userInitiated }),
  updateInstall: (offerId: string) => call('update_install', { offerId }),
  updateStatus: () => call('update_status'),
  voiceLivePrepare: () => call('voice_live_prepare'),
} as const;

export type Commands = typeof commands;

export interface BrokerAuthBeginArgs {
  connectionId: string;
  useSaved: boolean;
  confirmLegacy: boolean;
  browser?: boolean;
  requestId?: number;
  credentialFile?: boolean;
  expectedAccount?: string;
}

/** Host halves of the broker wrapper: sign-in to a broker, its cancel, and disconnect. */
export const brokerHostCommands = {
  authenticate: (args: BrokerAuthBeginArgs) => {
    const payload: Record<string, Scalar> = {
      connectionId: args.connectionId,
      useSaved: args.useSaved,
      confirmLegacy: args.confirmLegacy,
      browser: args.browser ?? false,
      requestId: args.requestId ?? nextRequestId(),
      credentialFile: args.credentialFile ?? false,
    };
    if (args.expectedAccount !== undefined) payload['expectedAccount'] = args.expectedAccount;
    return call('broker_auth_begin', payload);
  },
  cancelAuthentication: (requestId: number) => call('broker_auth_cancel', { requestId }),
  disconnect: (connectionId: string) => call('broker_disconnect', { connectionId }),
} as const;

export interface CoreRequestArgs {
  operation: string;
  query: Readonly<Record<string, unknown>> | null;
  body: unknown;
  requestId: number;
}

/** The raw research-core command; only the core-request client calls it. */
export const coreRequest = (args: CoreRequestArgs) =>
  call<unknown>('core_request', { ...args });

/** Telemetry's command: the sender swallows its failures. */
export const diagnosticsEvent = (event: string) => call<null>('diagnostics_event', { event });

/** Sent only by another platform's build; kept so the contract stays whole. */
export const menuStateSet = (state: unknown) => call<null>('menu_state_set', { state });
export const trayPopoverFit = (height: number) => call<null>('tray_popover_fit', { height });

/**
 * Every host command with the wrapper that sends it, so a test can hold the
 * list against the shared command contract.
 */
export const HOST_COMMAND_WRAPPERS: Readonly<Record<string, (...args: never[]) => Promise<unknown>>> = {
  account_delete: commands.accountDelete,
  account_password: commands.accountPassword,
  auth_state: commands.authState,
  bootstrap: commands.bootstrap,
  broker_auth_begin: brokerHostCommands.authenticate,
  broker_auth_cancel: commands.brokerAuthCancel,
  broker_credential_status: commands.brokerCredentialStatus,
  broker_disconnect: brokerHostCommands.disconnect,
  cancel_core_request: commands.cancelCoreRequest,
  clipboard_read: commands.clipboardRead,
  clipboard_write: commands.clipboardWrite,
  codex_auth_status: commands.codexAuthStatus,
  core_ensure_started: commands.coreEnsureStarted,
  core_request: coreRequest,
  core_restart: commands.coreRestart,
  core_status: commands.coreStatus,
  diagnostics_event: diagnosticsEvent,
  diagnostics_export: commands.diagnosticsExport,
  diagnostics_preview: commands.diagnosticsPreview,
  diagnostics_reveal: commands.diagnosticsReveal,
  gateway_values: commands.gatewayValues,
  import_csv: commands.importCsvFile,
  import_pdf: commands.importPdfFile,
  kite_credentials_entry: commands.kiteCredentialsEntry,
  kite_disconnect: commands.kiteDisconnect,
  kite_exchange: commands.kiteExchange,
  kite_login_start: commands.kiteLoginStart,
  kite_status: commands.kiteStatus,
  llm_provider_activate: commands.llmProviderActivate,
  llm_provider_key_set: commands.llmProviderKeySet,
  llm_provider_keys: commands.llmProviderKeys,
  llm_provider_remove: commands.llmProviderRemove,
  menu_state_set: menuStateSet,
  news_thumbnail: commands.newsThumbnail,
  oauth_apple_native: commands.oauthAppleNative,
  oauth_apple_start: commands.oauthAppleStart,
  oauth_cancel: commands.oauthCancel,
  oauth_google_device_start: commands.oauthGoogleDeviceStart,
  oauth_google_paste: commands.oauthGooglePaste,
  oauth_google_start: commands.oauthGoogleStart,
  open_external: commands.openExternal,
  plugin_connect: commands.pluginConnect,
  plugin_install: commands.pluginInstall,
  plugin_preview: commands.pluginPreview,
  plugin_recheck: commands.pluginRecheck,
  plugin_remove: commands.pluginRemove,
  plugin_update: commands.pluginUpdate,
  quit_app: commands.quitApp,
  reveal_path: commands.revealPath,
  secret_delete: commands.secretDelete,
  secret_set: commands.secretSet,
  secret_set_enabled: commands.secretSetEnabled,
  secret_set_many: commands.secretSetMany,
  secret_status: commands.secretStatus,
  session_verify: commands.sessionVerify,
  show_main: commands.showMain,
  sign_out: commands.signOut,
  speech_speak: commands.speechSpeak,
  speech_stop: commands.speechStop,
  speech_transcribe: commands.speechTranscribe,
  swift_import: commands.swiftImport,
  swift_import_status: commands.swiftImportStatus,
  swift_keychain_import: commands.swiftKeychainImport,
  tray_mirror_get: commands.trayMirrorGet,
  tray_mirror_set: commands.trayMirrorSet,
  tray_popover_fit: trayPopoverFit,
  update_cancel: commands.updateCancel,
  update_check: commands.updateCheck,
  update_install: commands.updateInstall,
  update_status: commands.updateStatus,
  voice_live_prepare: commands.voiceLivePrepare,
};

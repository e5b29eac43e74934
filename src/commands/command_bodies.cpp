/*
 * Builds the one table that pairs every host command name with the coroutine that carries it out,
 * by including each area's command header and listing its functions. Every body takes the call's
 * CommandContext and yields an awaitable CommandOutcome, so all areas fit the same entry shape.
 * Some areas contribute several entries, for example all six broker commands declared in
 * broker_commands.hpp and the twelve core and plugin commands declared in core_commands.hpp.
 */
#include "commands/account_commands.hpp"
#include "commands/apple_commands.hpp"
#include "commands/broker_commands.hpp"
#include "commands/core_commands.hpp"
#include "commands/desktop_commands.hpp"
#include "commands/diagnostics_commands.hpp"
#include "commands/dispatch.hpp"
#include "commands/llm_provider_commands.hpp"
#include "commands/secret_commands.hpp"
#include "commands/google_commands.hpp"
#include "commands/kite_commands.hpp"
#include "commands/kite_login_commands.hpp"
#include "commands/link_commands.hpp"
#include "commands/shell_commands.hpp"
#include "commands/speech_commands.hpp"
#include "commands/tray_commands.hpp"
#include "commands/swift_import_commands.hpp"
#include "commands/update_commands.hpp"
#include "commands/update_install.hpp"
#include "commands/voice_gateway_commands.hpp"

namespace corvane::commands {

// Each owning area adds its bodies here; the mode must match the command table.
const CommandBodies& command_bodies() {
  // A function-local static is built on the first call, and the language makes that initialization
  // happen once even if several threads call at the same time. Each key is a command name such as
  // "broker_auth_cancel", paired with the address of the function of the same stem plus
  // "_command". A body that is declared but not listed here has no name it can be reached by
  // through this table.
  static const CommandBodies bodies = {
      {"show_main", &show_main_command},
      {"quit_app", &quit_app_command},
      {"menu_state_set", &menu_state_set_command},
      {"auth_state", &auth_state_command},
      {"session_verify", &session_verify_command},
      {"sign_out", &sign_out_command},
      {"account_delete", &account_delete_command},
      {"account_password", &account_password_command},
      {"oauth_cancel", &oauth_cancel_command},
      {"oauth_apple_start", &oauth_apple_start_command},
      {"oauth_apple_native", &oauth_apple_native_command},
      {"tray_mirror_set", &tray_mirror_set_command},
      {"tray_mirror_get", &tray_mirror_get_command},
      {"tray_popover_fit", &tray_popover_fit_command},
      {"secret_status", &secret_status_command},
      {"secret_set", &secret_set_command},
      {"secret_set_many", &secret_set_many_command},
      {"secret_delete", &secret_delete_command},
      {"secret_set_enabled", &secret_set_enabled_command},
      {"llm_provider_keys", &llm_provider_keys_command},
      {"llm_provider_key_set", &llm_provider_key_set_command},
      {"llm_provider_remove", &llm_provider_remove_command},
      {"llm_provider_activate", &llm_provider_activate_command},
      {"codex_auth_status", &codex_auth_status_command},
      {"gateway_values", &gateway_values_command},
      {"voice_live_prepare", &voice_live_prepare_command},
      {"swift_import_status", &swift_import_status_command},
      {"swift_keychain_import", &swift_keychain_import_command},
      {"swift_import", &swift_import_command},
      {"open_external", &open_external_command},
      {"oauth_google_start", &oauth_google_start_command},
      {"oauth_google_paste", &oauth_google_paste_command},
      {"oauth_google_device_start", &oauth_google_device_start_command},
      {"core_request", &core_request_command},
      {"cancel_core_request", &cancel_core_request_command},
      {"core_ensure_started", &core_ensure_started_command},
      {"core_restart", &core_restart_command},
      {"core_status", &core_status_command},
      {"bootstrap", &bootstrap_command},
      {"plugin_preview", &plugin_preview_command},
      {"plugin_install", &plugin_install_command},
      {"plugin_connect", &plugin_connect_command},
      {"plugin_update", &plugin_update_command},
      {"plugin_recheck", &plugin_recheck_command},
      {"plugin_remove", &plugin_remove_command},
      {"broker_auth_begin", &broker_auth_begin_command},
      {"broker_auth_cancel", &broker_auth_cancel_command},
      {"broker_disconnect", &broker_disconnect_command},
      {"kite_disconnect", &kite_disconnect_command},
      {"broker_credential_status", &broker_credential_status_command},
      {"kite_status", &kite_status_command},
      {"kite_credentials_entry", &kite_credentials_entry_command},
      {"kite_exchange", &kite_exchange_command},
      {"kite_login_start", &kite_login_start_command},
      {"speech_speak", &speech_speak_command},
      {"speech_stop", &speech_stop_command},
      {"speech_transcribe", &speech_transcribe_command},
      {"diagnostics_preview", &diagnostics_preview_command},
      {"diagnostics_export", &diagnostics_export_command},
      {"diagnostics_reveal", &diagnostics_reveal_command},
      {"diagnostics_event", &diagnostics_event_command},
      {"update_status", &update_status_command},
      {"update_cancel", &update_cancel_command},
      {"update_check", &update_check_command},
      {"update_install", &update_install_command},
      {"news_thumbnail", &news_thumbnail_command},
      {"reveal_path", &reveal_path_command},
      {"clipboard_write", &clipboard_write_command},
      {"clipboard_read", &clipboard_read_command},
      {"import_pdf", &import_pdf_command},
      {"import_csv", &import_csv_command},
  };
  // Callers get a reference to the single static table, so nothing is copied, and the reference
  // stays valid until the program ends.
  return bodies;
}

}  // namespace corvane::commands

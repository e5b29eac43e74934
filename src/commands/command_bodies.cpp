#include "commands/account_commands.hpp"
#include "commands/apple_commands.hpp"
#include "commands/core_commands.hpp"
#include "commands/dispatch.hpp"
#include "commands/shell_commands.hpp"

namespace corvane::commands {

// Each owning area adds its bodies here; the mode must match the command table.
const CommandBodies& command_bodies() {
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
  };
  return bodies;
}

}  // namespace corvane::commands

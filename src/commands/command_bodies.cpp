#include "commands/account_commands.hpp"
#include "commands/apple_commands.hpp"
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
  };
  return bodies;
}

}  // namespace corvane::commands

#include "commands/shell_commands.hpp"

#include "shell_logic/quit.hpp"
#include "shell_logic/app_menu.hpp"

namespace corvane::commands {

CommandOutcome show_main_command(const CommandContext& context) {
  context.app->shell().hide_window("tray");
  show_main_window(context.app);
  return nullptr;
}

boost::asio::awaitable<CommandOutcome> quit_app_command(CommandContext context) {
  co_await quit_after_core_stop(context.app, 0);
  co_return nullptr;
}

CommandOutcome menu_state_set_command(const CommandContext&) {
  // The state was read strictly with the arguments; there is no menu to update.
  return nullptr;
}

}  // namespace corvane::commands

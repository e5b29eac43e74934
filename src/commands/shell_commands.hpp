#pragma once
// Bodies of the shell's own host commands.
#include "commands/dispatch.hpp"

namespace corvane::commands {

// Hides the tray popover and brings the main window forward; answers null.
CommandOutcome show_main_command(const CommandContext& context);

// The common quit sequence with exit code 0; answers null after the exit request.
boost::asio::awaitable<CommandOutcome> quit_app_command(CommandContext context);

// Reads the menu state; no application menu exists here, so nothing changes.
CommandOutcome menu_state_set_command(const CommandContext& context);

}  // namespace corvane::commands

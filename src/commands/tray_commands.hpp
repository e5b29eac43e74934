#pragma once
// The tray's host commands: the main window hands over the market mirror, the
// popover reads it back. All three run inside the dispatch.
#include "commands/dispatch.hpp"

namespace corvane::commands {

CommandOutcome tray_mirror_set_command(const CommandContext& context);
CommandOutcome tray_mirror_get_command(const CommandContext& context);
CommandOutcome tray_popover_fit_command(const CommandContext& context);

}  // namespace corvane::commands

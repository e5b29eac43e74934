#pragma once
// The Support pane's diagnostic report: preview, export, reveal, and the web
// interface's own events in the diagnostic log.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> diagnostics_preview_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> diagnostics_export_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> diagnostics_reveal_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> diagnostics_event_command(CommandContext context);

}  // namespace corvane::commands

#pragma once
// Read-only commands of the gateway settings and the live voice overlay.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> gateway_values_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> voice_live_prepare_command(CommandContext context);

}  // namespace corvane::commands

#pragma once
// Sign in with Apple: not configured in this system, and the native form is a
// macOS facility.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> oauth_apple_start_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> oauth_apple_native_command(CommandContext context);

}  // namespace corvane::commands

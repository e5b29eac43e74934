#pragma once
// Google sign-in: in this computer's browser, by pasted address, by device code.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> oauth_google_start_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> oauth_google_paste_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> oauth_google_device_start_command(CommandContext context);

}  // namespace corvane::commands

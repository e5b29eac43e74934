#pragma once
// Opening a link outside the application, under the link policy.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> open_external_command(CommandContext context);

}  // namespace corvane::commands

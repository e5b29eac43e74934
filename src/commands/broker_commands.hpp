#pragma once
// Broker login commands.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

// Cancels the broker login with this request id (and every later registration
// of it). It runs as a task: the registry lock may be held by a credential save
// waiting on the keyring, and the window must not wait for that.
boost::asio::awaitable<CommandOutcome> broker_auth_cancel_command(CommandContext context);

}  // namespace corvane::commands

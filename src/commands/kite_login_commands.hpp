#pragma once
// The Kite logins that end in a token exchange: the pasted request token and
// the browser login on the loopback listener.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

// The connected session, or null when the request-token window was cancelled.
boost::asio::awaitable<CommandOutcome> kite_exchange_command(CommandContext context);

// The connected session through Kite's login page in the system browser.
boost::asio::awaitable<CommandOutcome> kite_login_start_command(CommandContext context);

}  // namespace corvane::commands

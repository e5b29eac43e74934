#pragma once
// The Kite session commands that ask the user for credentials in the native
// window: the developer app's key and secret, and optionally today's token.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

// {"ok": true, "verified": true, "sync"} when a typed token was connected,
// {"ok": true, "verified": false, "sync"} when only the app keys were stored,
// {"ok": false, "cancelled": true} when the window was cancelled, or the text.
boost::asio::awaitable<CommandOutcome> kite_credentials_entry_command(CommandContext context);

}  // namespace corvane::commands

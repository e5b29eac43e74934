#pragma once
// Broker commands: cancelling a login, disconnecting, the count of saved
// broker credentials and the Kite session status.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

// Cancels the broker login with this request id (and every later registration
// of it). It runs as a task: the registry lock may be held by a credential save
// waiting on the keyring, and the window must not wait for that.
boost::asio::awaitable<CommandOutcome> broker_auth_cancel_command(CommandContext context);

// One connection: the all-Zerodha cleanup for Zerodha; for other brokers the
// core forgets it and its saved record goes (the broker keeps its session).
boost::asio::awaitable<CommandOutcome> broker_disconnect_command(CommandContext context);

// The all-Zerodha cleanup alone; works with the core stopped.
boost::asio::awaitable<CommandOutcome> kite_disconnect_command(CommandContext context);

// {"connections": n, "cleanup_records": m}.
boost::asio::awaitable<CommandOutcome> broker_credential_status_command(CommandContext context);

// The stored Kite session: {"connected", "fresh", "cleanup_pending", "pinned",
// "expires_display"}. Takes no lock, so it answers during a login or cleanup.
boost::asio::awaitable<CommandOutcome> kite_status_command(CommandContext context);

// Connects one of the core's broker connections to credentials from the saved
// record, a credential file, the native credential window or a browser login.
boost::asio::awaitable<CommandOutcome> broker_auth_begin_command(CommandContext context);

}  // namespace corvane::commands

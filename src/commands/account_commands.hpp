#pragma once
// Host commands of the account session: state, verification, sign-out,
// deletion, password sign-in, and the sign-in attempt commands.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> auth_state_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> session_verify_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> sign_out_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> account_delete_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> account_password_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> oauth_cancel_command(CommandContext context);

}  // namespace corvane::commands

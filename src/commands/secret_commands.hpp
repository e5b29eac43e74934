#pragma once
// The settings screens' commands that read and change credentials: status,
// set, set many, delete, and pause or resume.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> secret_status_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> secret_set_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> secret_set_many_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> secret_delete_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> secret_set_enabled_command(CommandContext context);

}  // namespace corvane::commands

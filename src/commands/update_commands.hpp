/*
 * Declares the update status, cancel and check commands; status and cancel answer at once, while
 * check is a coroutine.
 */
#pragma once
// The self-update's host commands.
#include <boost/asio/awaitable.hpp>

#include "commands/command_call.hpp"
#include "commands/dispatch.hpp"

namespace corvane::commands {

CommandOutcome update_status_command(const CommandContext& context);
CommandOutcome update_cancel_command(const CommandContext& context);
boost::asio::awaitable<CommandOutcome> update_check_command(CommandContext context);

}  // namespace corvane::commands

/*
 * Declares the host command bodies that belong to the research core, each a coroutine that takes
 * the call's CommandContext and yields a CommandOutcome. command_bodies binds each one to its
 * command name, and core_request and its cancellation are defined in their own source file.
 */
#pragma once
// Host commands of the research core: operations and their cancellation, start,
// restart, status, the start-up snapshot, and the plugin commands.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> core_request_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> cancel_core_request_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> core_ensure_started_command(CommandContext context);
// Takes the host command lock and ends pending requests, broker logins and speech before it stops
// and restarts the core.
boost::asio::awaitable<CommandOutcome> core_restart_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> core_status_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> bootstrap_command(CommandContext context);

boost::asio::awaitable<CommandOutcome> plugin_preview_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> plugin_install_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> plugin_connect_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> plugin_update_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> plugin_recheck_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> plugin_remove_command(CommandContext context);

}  // namespace corvane::commands

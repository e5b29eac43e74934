#pragma once
// The commands of the import from the earlier macOS edition. On this host
// nothing is imported: they report a receipt that is there, and the defaults.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> swift_import_status_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> swift_keychain_import_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> swift_import_command(CommandContext context);

}  // namespace corvane::commands

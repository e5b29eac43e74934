#pragma once
// The install of the current update offer: download, verify, stop the core and
// everything that talks to it, hand the bytes to the installer, restart. A cancel
// or a failure after the core was stopped brings the core back.
#include <boost/asio/awaitable.hpp>

#include "commands/command_call.hpp"
#include "commands/dispatch.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> update_install_command(CommandContext context);

}  // namespace corvane::commands

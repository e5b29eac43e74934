#pragma once
// The language-model provider commands of the settings screen, and the Codex
// approval status.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> llm_provider_keys_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> llm_provider_key_set_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> llm_provider_remove_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> llm_provider_activate_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> codex_auth_status_command(CommandContext context);

}  // namespace corvane::commands

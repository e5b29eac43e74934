#pragma once
// The single entry for host commands: an exact name match against the command
// table, then the body either inline (sync) or as a task on the async runtime.
// Which window may call what is decided before this, by the permission check.
#include <boost/asio/awaitable.hpp>

#include <map>
#include <string_view>
#include <variant>

#include "app/app.hpp"
#include "commands/command_args.hpp"
#include "commands/command_call.hpp"

namespace corvane::commands {

// What a body sees of its call; its arguments are already read against the table.
struct CommandContext {
  AppHandle app;
  std::string window_label;
  CommandArgs args;
};

using SyncBody = CommandOutcome (*)(const CommandContext&);
using AsyncBody = boost::asio::awaitable<CommandOutcome> (*)(CommandContext);
using CommandBody = std::variant<SyncBody, AsyncBody>;
using CommandBodies = std::map<std::string_view, CommandBody>;

// The bodies built so far; a command without one answers "<name> is not available in this build.".
const CommandBodies& command_bodies();

// Answers whether the name is a host command, whose body then owns the call. An
// unknown name leaves the call with the caller, who answers "Command <name> not found".
bool dispatch_command(const AppHandle& app, CommandCall&& call, const CommandBodies& bodies = command_bodies());

std::string not_found_error(std::string_view name);

}  // namespace corvane::commands

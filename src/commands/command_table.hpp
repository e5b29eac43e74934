#pragma once
// The fixed table of host commands, generated at build time from
// contracts/host-commands.json: each command's arguments in reading order, whether
// its body runs inside the dispatch or as a task, and the windows granted it.
#include <span>
#include <string_view>

namespace corvane::commands {

enum class ArgType { Text, Boolean, U64, F64, TextList, TextMap, Json, Record };
enum class CommandMode { Sync, Async };

struct ArgSpec {
  std::string_view key;
  ArgType type;
  std::string_view record;  // the record's name when type is Record
  bool optional;
};

struct CommandSpec {
  std::string_view name;
  CommandMode mode;
  std::span<const ArgSpec> args;
  std::span<const std::string_view> windows;  // labels granted the command
};

// A command of the shell itself, such as "plugin:event|listen".
struct EventCommandSpec {
  std::string_view key;
  std::span<const std::string_view> allow;
  std::span<const std::string_view> deny;
};

std::span<const CommandSpec> command_table();
std::span<const EventCommandSpec> event_command_table();

// Exact, case-sensitive match of the whole name; nullptr when unknown.
const CommandSpec* find_command(std::string_view name);

}  // namespace corvane::commands

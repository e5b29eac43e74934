/*
 * Finds a command's row by a linear scan of the generated table.
 */
#include "commands/command_table.hpp"

namespace corvane::commands {

const CommandSpec* find_command(std::string_view name) {
  for (const auto& spec : command_table()) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

}  // namespace corvane::commands

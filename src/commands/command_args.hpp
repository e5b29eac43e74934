#pragma once
// A command's arguments, read against its row of the command table. Reading runs
// in table order and stops at the first failure with one of the shell's two
// argument errors; the accessors of a successfully read CommandArgs never fail.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/args_json.hpp"
#include "commands/command_table.hpp"

namespace corvane::commands {

class CommandArgs {
 public:
  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> optional_boolean(std::string_view key) const;
  std::uint64_t u64(std::string_view key) const;
  std::optional<std::uint64_t> optional_u64(std::string_view key) const;
  double f64(std::string_view key) const;
  std::vector<std::string> text_list(std::string_view key) const;
  std::optional<std::vector<std::string>> optional_text_list(std::string_view key) const;
  std::map<std::string, std::string> text_map(std::string_view key) const;
  // Any JSON value, or a record already checked by its reader.
  const nlohmann::json& json(std::string_view key) const;
  std::optional<nlohmann::json> optional_json(std::string_view key) const;

 private:
  friend std::expected<CommandArgs, std::string> read_command_args(const CommandSpec&, const ParsedArgs&);
  const nlohmann::json* find(std::string_view key) const;

  std::map<std::string, nlohmann::json, std::less<>> values_;  // present arguments only
};

// "command {} missing required key {}" or "invalid args `{}` for command `{}`: {}".
std::expected<CommandArgs, std::string> read_command_args(const CommandSpec& spec, const ParsedArgs& args);

std::string missing_key_error(std::string_view command, std::string_view key);
std::string invalid_args_error(std::string_view key, std::string_view command, std::string_view reason);

// How a value reads in a conversion error, e.g. `string "7"` or `floating point `1.5``.
std::string describe_json_value(const nlohmann::json& value);

}  // namespace corvane::commands

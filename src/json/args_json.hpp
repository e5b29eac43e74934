#pragma once
// Reads the raw JSON text of a command's argument object with the strict reader,
// because the argument rules need what a DOM parser hides: a key repeated inside a
// record refuses the record, and a number too large for a double refuses its
// argument instead of failing the whole call.
#include <expected>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvane::commands {

struct ArgValue {
  nlohmann::json value;
  bool has_repeated_key = false;  // some object inside the value repeats a key
  bool has_overflow = false;      // some number inside the value does not fit a double
};

// The top-level keys of the argument object; a repeated top-level key keeps its last value.
using ParsedArgs = std::map<std::string, ArgValue, std::less<>>;

// Fails with a description when the text is not one JSON object.
std::expected<ParsedArgs, std::string> parse_command_args(std::string_view text);

}  // namespace corvane::commands

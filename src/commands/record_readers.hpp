#pragma once
// Readers of the records that commands take as arguments. Each answers the
// conversion error when the value is not a well-formed record of its kind.
#include <expected>
#include <string>
#include <string_view>

#include "json/args_json.hpp"

namespace corvane::commands {

std::expected<void, std::string> check_record(std::string_view record, const ArgValue& value);

}  // namespace corvane::commands

/*
 * Names a JSON value's kind for error text, adding a scalar's own value: numbers and booleans in
 * backticks, strings as quoted JSON, while arrays and objects give only "sequence" and "map".
 */
#include "json/describe_json_value.hpp"

#include <cstddef>

namespace corvane::json {
namespace {

constexpr std::size_t kMaxShownText = 64;

}  // namespace

std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::string: {
      auto text = value.get<std::string>();
      // Cutting at byte 64 can split a multi-byte character; dumping with the replace handler
      // substitutes the broken bytes instead of throwing.
      if (text.size() > kMaxShownText) text = text.substr(0, kMaxShownText) + "…";
      return "string " + nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace corvane::json

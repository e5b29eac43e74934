#pragma once
// How a JSON value reads in a conversion error, e.g. `string "7"` or
// `floating point `1.5``: the command arguments' readers and the readers of the
// records the page sends (menu state, tray mirror) share it.
#include <string>

#include <nlohmann/json.hpp>

namespace corvane::json {

// A string is shown as JSON, cut after 64 bytes.
std::string describe_json_value(const nlohmann::json& value);

}  // namespace corvane::json

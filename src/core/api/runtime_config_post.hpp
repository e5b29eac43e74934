#pragma once
// Sends a payload to the running core's "/runtime/config": hydration, drops and
// voice pushes all go this way.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "core/core_record.hpp"

namespace corvane::core {

// Only 200 is acceptance: "runtime config rejected (HTTP {})" otherwise.
boost::asio::awaitable<std::expected<void, std::string>> post_runtime_config(CoreConnection connection,
                                                                            nlohmann::json payload);

}  // namespace corvane::core

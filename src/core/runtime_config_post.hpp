#pragma once
// Handing a payload to the running core's "/runtime/config": the hydration
// payload, an immediate drop, or a voice token push.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "core/core_record.hpp"

namespace corvane::core {

inline constexpr std::string_view kInvalidConfigEndpointText = "Invalid core config endpoint.";

// Success on HTTP 200; otherwise the loopback client's text or
// "runtime config rejected (HTTP {status})".
boost::asio::awaitable<std::expected<void, std::string>> post_runtime_config(CoreConnection connection,
                                                                             nlohmann::json payload);

}  // namespace corvane::core

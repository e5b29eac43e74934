#pragma once
// One control-API operation by op id: route lookup, the query, the deadline of
// the route's timeout class, the loopback exchange and the judging of the reply.
// The web interface and the host itself both come through here; only the host
// may reach the host-only routes.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/core_record.hpp"
#include "core/loopback/exchange_abort.hpp"
#include "core/api/control_api.hpp"
#include "json/page_json.hpp"

namespace corvane::ops {

// The error of a core operation as the web interface receives it.
struct CoreError {
  std::string kind;    // "unknown_operation", "bad_query", "transport", "busy", "decoding",
                       // "bad_status", "duplicate_request_id", "cancelled"
  std::string detail;  // a user-facing sentence
  std::optional<std::uint16_t> status;

  // {"detail", "kind", "status"}
  PageJson to_json() const;
  bool operator==(const CoreError&) const = default;
};

struct CoreSuccess {
  std::uint16_t status = 0;
  PageJson data;  // as the core wrote it
};

using CoreOpResult = std::expected<CoreSuccess, CoreError>;

inline constexpr std::string_view kBusyText = "Corvane is still processing the previous request. Retry shortly.";

// The message of an error body of the core, when it carries one.
std::optional<std::string> core_error_detail(const nlohmann::json& value);

// The deadline of a route's timeout value: seconds, a class name, or anything else
// (fast). An unknown class name is warned about on standard error.
std::chrono::nanoseconds resolve_route_timeout(const nlohmann::json& timeout, const TimeoutTable& table);

// "/path?query" checks: the route's address on the core's port with the query's
// pairs, or the CoreError the query earns.
std::expected<std::string, CoreError> core_operation_url(const RouteDef& route, std::uint16_t port,
                                                         const std::optional<nlohmann::json>& query);

// `abort`, when set, can end the exchange from outside (see ExchangeAbort).
boost::asio::awaitable<CoreOpResult> call_core_op(std::string op, std::optional<nlohmann::json> query,
                                                  std::optional<nlohmann::json> body, core::CoreConnection connection,
                                                  bool as_host, std::shared_ptr<core::ExchangeAbort> abort = nullptr);

// As the host, without a query: the reply's data when the core accepted, else an error text.
boost::asio::awaitable<std::expected<nlohmann::json, std::string>> call_plugin_op(
    std::string op, std::optional<nlohmann::json> body, core::CoreConnection connection);

}  // namespace corvane::ops

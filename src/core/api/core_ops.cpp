/*
 * Runs one control-API operation against the local core. call_core_op looks the op up, refuses
 * host-only routes to other callers and refuses unsupported methods. It then builds the address,
 * resolves the route's deadline, sends the loopback request and judges the reply by status and
 * body. call_plugin_op calls as the host and turns any refusal into an error text. Each failure is
 * a CoreError whose kind names the stage that failed.
 */
#include "core/api/core_ops.hpp"

#include <algorithm>
#include <cstdio>
#include "text/fill.hpp"
#include <vector>

#include "core/loopback/loopback_client.hpp"
#include "json/bounded_json.hpp"
#include "url/form_urlencoded.hpp"
#include "url/url.hpp"

namespace corvane::ops {
namespace {

// Handed to the loopback request as max_reply.
constexpr std::uint64_t kMaxReplyBytes = 67108864;

// Formats to one decimal place, e.g. 3.47 gives "3.5"; used for the elapsed time in decoding
// errors.
std::string one_decimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

CoreError make_error(std::string kind, std::string detail, std::optional<std::uint16_t> status = std::nullopt) {
  return CoreError{std::move(kind), std::move(detail), status};
}

bool known_method(std::string_view method) {
  return method == "GET" || method == "POST" || method == "PUT" || method == "DELETE";
}

// A null query yields no pairs; otherwise every key must be listed in route.query. Null values are
// dropped, strings are sent as they are, and other scalars as their JSON text. Example: when the
// route lists both keys, {"limit": 5, "tag": null} gives limit=5.
std::expected<url::FormPairs, CoreError> query_pairs(const RouteDef& route, const nlohmann::json& query) {
  url::FormPairs pairs;
  if (query.is_null()) return pairs;
  if (!query.is_object()) return std::unexpected(make_error("bad_query", "Query parameters must be an object."));
  // nlohmann's objects iterate their keys in ascending order.
  for (const auto& [key, value] : query.items()) {
    // An unlisted key fails even when its value is null, because this check comes first.
    if (std::find(route.query.begin(), route.query.end(), key) == route.query.end()) {
      return std::unexpected(
          make_error("bad_query", text::fill("operation '{}' does not accept query parameter '{}'", {route.op, key})));
    }
    if (value.is_null()) continue;
    if (value.is_array() || value.is_object()) {
      return std::unexpected(make_error("bad_query", text::fill("Query parameter '{}' must be a scalar.", {key})));
    }
    pairs.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
  }
  return pairs;
}

}  // namespace

PageJson CoreError::to_json() const {
  return {{"detail", detail}, {"kind", kind}, {"status", status ? PageJson(*status) : PageJson(nullptr)}};
}

// Tries, in order, a string detail, a string error, then error.detail, or error.message only when
// error has no detail. Example: {"error":{"message":"x"}} gives "x", but
// {"error":{"detail":5,"message":"x"}} gives nothing.
std::optional<std::string> core_error_detail(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  if (auto detail = value.find("detail"); detail != value.end() && detail->is_string()) return detail->get<std::string>();
  const auto error = value.find("error");
  if (error == value.end()) return std::nullopt;
  if (error->is_string()) return error->get<std::string>();
  if (!error->is_object()) return std::nullopt;
  auto chosen = error->find("detail");
  if (chosen == error->end()) chosen = error->find("message");
  if (chosen == error->end() || !chosen->is_string()) return std::nullopt;
  return chosen->get<std::string>();
}

// Starts from the fast class, so a value that is neither a number nor a string, such as null,
// resolves to table.fast. A number is taken directly as seconds, e.g. 2.5 becomes 2500000000 ns.
std::chrono::nanoseconds resolve_route_timeout(const nlohmann::json& timeout, const TimeoutTable& table) {
  double seconds = table.fast;
  if (timeout.is_number()) {
    seconds = timeout.get<double>();
  } else if (timeout.is_string()) {
    const auto name = timeout.get<std::string>();
    if (name == "fast") {
      seconds = table.fast;
    } else if (name == "chat_turn") {
      seconds = table.chat_turn;
    } else if (name == "voice_turn") {
      seconds = table.voice_turn;
    } else {
      std::fprintf(stderr, "unknown timeout class '%s' in manifest; using fast\n", name.c_str());
    }
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

std::expected<std::string, CoreError> core_operation_url(const RouteDef& route, std::uint16_t port,
                                                         const std::optional<nlohmann::json>& query) {
  // Parsing the base only validates it; the result is assembled by string concatenation.
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  if (auto parsed = url::parse(base); !parsed) return std::unexpected(make_error("transport", parsed.error().reason));
  std::string path = route.path;
  // One trailing slash is dropped and a leading slash is added when missing, e.g. "jobs/" becomes
  // "/jobs" and "/" or an empty path becomes "/".
  if (path.ends_with('/')) path.pop_back();
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  std::string address = base + path;
  if (query) {
    auto pairs = query_pairs(route, *query);
    if (!pairs) return std::unexpected(pairs.error());
    // No "?" is appended when the query was empty or all of its values were null.
    if (!pairs->empty()) address += "?" + url::serialize_form(*pairs);
  }
  return address;
}

boost::asio::awaitable<CoreOpResult> call_core_op(std::string op, std::optional<nlohmann::json> query,
                                                  std::optional<nlohmann::json> body, core::CoreConnection connection,
                                                  bool as_host, std::shared_ptr<core::ExchangeAbort> abort) {
  const auto& api = control_api();
  // A table that failed to load refuses every op with its load error.
  if (!api) co_return std::unexpected(make_error("unknown_operation", api.error()));
  const RouteDef* route = api->find(op);
  if (!route) {
    co_return std::unexpected(
        make_error("unknown_operation", text::fill("operation '{}' is not in the CoreOperation allowlist", {op})));
  }
  // The checks run in this order, so a non-host call to a host-only route with a bad method
  // reports the host restriction.
  if (route->host_only && !as_host) {
    co_return std::unexpected(
        make_error("unknown_operation", text::fill("operation '{}' is restricted to the trusted host", {op})));
  }
  if (!known_method(route->method)) {
    co_return std::unexpected(
        make_error("unknown_operation", text::fill("manifest declares unsupported method '{}'", {route->method})));
  }
  auto address = core_operation_url(*route, connection.port, query);
  if (!address) co_return std::unexpected(address.error());
  auto request_url = url::parse(*address);
  if (!request_url) co_return std::unexpected(make_error("transport", request_url.error().reason));

  // The clock starts before the request is built, so the elapsed time in decoding errors covers
  // the whole exchange.
  const auto started = std::chrono::steady_clock::now();
  core::LoopbackRequest request;
  request.deadline = resolve_route_timeout(route->timeout, api->timeouts());
  request.method = route->method;
  request.request_url = std::move(*request_url);
  request.connection = std::move(connection);
  request.body = std::move(body);
  request.max_reply = kMaxReplyBytes;
  request.abort = std::move(abort);
  auto reply = co_await core::send_core_request(std::move(request));
  if (!reply) co_return std::unexpected(make_error("transport", reply.error()));

  const std::uint16_t status = reply->status;
  // 503 is judged before the body has to parse, so an unreadable body or one without a detail
  // still yields busy with the default text.
  if (status == 503) {
    const auto data = corvane::json::parse_bounded(reply->body);
    auto detail = data ? core_error_detail(*data) : std::nullopt;
    co_return std::unexpected(make_error("busy", detail ? *detail : std::string(kBusyText), status));
  }
  // Every other status needs a readable body, error statuses too; otherwise the result is a
  // decoding error that carries the status.
  auto parsed = corvane::json::parse_bounded<PageJson>(reply->body);
  if (!parsed) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    co_return std::unexpected(make_error(
        "decoding", text::fill("The core sent data this build cannot read: {} (after {}s)", {parsed.error(), one_decimal(elapsed)}),
        status));
  }
  PageJson data = std::move(*parsed);
  // Only 200, or 400 on routes that accept that body, counts as success; e.g. 201 with a JSON body
  // is bad_status.
  if (status == 200 || (status == 400 && route->accepts_400_body)) co_return CoreSuccess{status, std::move(data)};
  const auto detail = core_error_detail(data);
  co_return std::unexpected(make_error("bad_status",
                                       detail ? text::fill("control API returned HTTP {}: {}", {std::to_string(status), *detail})
                                              : "control API returned HTTP " + std::to_string(status),
                                       status));
}

boost::asio::awaitable<std::expected<nlohmann::json, std::string>> call_plugin_op(
    std::string op, std::optional<nlohmann::json> body, core::CoreConnection connection) {
  std::optional<nlohmann::json> no_query;
  // Always calls as the host, with no query and no abort, so host-only routes are reachable.
  auto result = co_await call_core_op(std::move(op), std::move(no_query), std::move(body), std::move(connection), true);
  if (!result) co_return std::unexpected(result.error().detail);
  const auto& data = result->data;
  // call_core_op succeeds only on 200 or an accepted 400, so the status test sets those two apart.
  // Even a 200 whose body has ok false counts as refused.
  const bool refused = data.is_object() && data.contains("ok") && data["ok"] == false;
  if (result->status >= 200 && result->status <= 299 && !refused) co_return std::move(result->data);
  // The refusal text is a string detail, else a string error, else a sentence with the status,
  // e.g. "The core refused this (HTTP 400)."
  if (data.is_object() && data.contains("detail") && data["detail"].is_string()) {
    co_return std::unexpected(data["detail"].get<std::string>());
  }
  if (data.is_object() && data.contains("error") && data["error"].is_string()) {
    co_return std::unexpected(data["error"].get<std::string>());
  }
  co_return std::unexpected(text::fill("The core refused this (HTTP {}).", {std::to_string(result->status)}));
}

}  // namespace corvane::ops

#pragma once
// The loopback half of a broker's browser login: the per-broker callback plan
// (fixed port and path, a fresh state token, the redirect address), the
// developer-app fields it needs, the broker's authorization address, and the
// rules a callback request must meet before its code is taken.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "brokers/broker_endpoints.hpp"

namespace corvane::brokers {

struct BrowserLoginPlan {
  std::string broker_id;
  std::string state;  // 64 lower-case hex digits
  std::string redirect_uri;
  std::uint16_t port = 0;
};

// The callback ports of the three brokers; the program always uses 5310,
// 5311 and 5312, tests may use others.
struct CallbackPorts {
  std::uint16_t zerodha = 5310;
  std::uint16_t upstox = 5311;
  std::uint16_t fyers = 5312;
};

// The plan for "zerodha", "upstox" or "fyers"; any other id is refused.
std::expected<BrowserLoginPlan, std::string> browser_login_plan(std::string_view broker_id,
                                                                const CallbackPorts& ports = {});

// The name of the query pair that carries the broker's code.
std::string_view callback_code_parameter(std::string_view broker_id);

// The member's text: a string of 1 to 16384 bytes without control characters.
std::expected<std::string, std::string> required_app_field(const nlohmann::json& credentials, std::string_view name);

// The address to open in the system browser (form-encoded query pairs).
std::string broker_authorize_url(const BrowserLoginPlan& plan, std::string_view api_key,
                                 const BrokerOrigins& origins = broker_origins());

// The code of a callback request line that meets every rule of the plan, or
// nothing: such a request gets no answer at all. The line may end in CR LF.
std::optional<std::string> accept_callback_request(std::string_view request_line, const BrowserLoginPlan& plan);

// Whether the text holds a character below U+0020 or from U+007F to U+009F.
bool has_control_character(std::string_view utf8);

}  // namespace corvane::brokers

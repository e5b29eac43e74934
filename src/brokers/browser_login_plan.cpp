/*
 * Builds and checks the loopback side of a broker browser login. browser_login_plan picks the
 * broker's fixed port and path, draws a fresh random hex state and forms the redirect address.
 * broker_authorize_url places the key, redirect and state into the broker's authorization address.
 * accept_callback_request later checks an incoming request line against that same plan, so the
 * state drawn here is the one that must come back. required_app_field and has_control_character
 * bound the texts taken from outside.
 */
#include "brokers/browser_login_plan.hpp"

#include <set>
#include <vector>

#include "crypto/random.hpp"
#include "url/form_urlencoded.hpp"
#include "url/url.hpp"

namespace corvane::brokers {
namespace {

constexpr std::string_view kNoBrowserFlow = "This broker does not have a qualified browser flow.";
constexpr std::string_view kFieldsIncomplete = "Developer app credentials are incomplete.";
constexpr std::string_view kInvalidField = "Invalid developer app field.";
constexpr std::size_t kMaxAppFieldBytes = 16384;
constexpr std::size_t kMaxCodeBytes = 8192;

// Splits at every single space and keeps empty parts. For example, "GET  /x HTTP/1.1" with two
// spaces yields four parts, so the caller's three-part check refuses doubled spaces.
std::vector<std::string_view> split_at_spaces(std::string_view line) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto space = line.find(' ');
    parts.push_back(line.substr(0, space));
    if (space == std::string_view::npos) return parts;
    line.remove_prefix(space + 1);
  }
}

}  // namespace

// Scans bytes, not code points. A C2 at the very end is not flagged, while C2 followed by any byte
// from 80 to 9F is.
bool has_control_character(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::expected<BrowserLoginPlan, std::string> browser_login_plan(std::string_view broker_id,
                                                                const CallbackPorts& ports) {
  std::uint16_t port = 0;
  std::string_view path;
  if (broker_id == "zerodha") {
    port = ports.zerodha;
    path = "/kite";
  } else if (broker_id == "upstox") {
    port = ports.upstox;
    path = "/broker/upstox";
  } else if (broker_id == "fyers") {
    port = ports.fyers;
    path = "/broker/fyers";
  } else {
    return std::unexpected(std::string(kNoBrowserFlow));
  }
  // When the random source fails, its error text is passed to the caller unchanged.
  auto state = crypto::random_hex(32);
  if (!state) return std::unexpected(state.error());
  return BrowserLoginPlan{std::string(broker_id), std::move(*state),
                          "http://127.0.0.1:" + std::to_string(port) + std::string(path), port};
}

std::string_view callback_code_parameter(std::string_view broker_id) {
  if (broker_id == "zerodha") return "request_token";
  if (broker_id == "fyers") return "auth_code";
  // Upstox, and any id not named above, uses "code".
  return "code";
}

std::expected<std::string, std::string> required_app_field(const nlohmann::json& credentials, std::string_view name) {
  if (!credentials.is_object()) return std::unexpected(std::string(kFieldsIncomplete));
  const auto member = credentials.find(std::string(name));
  if (member == credentials.end() || !member->is_string()) return std::unexpected(std::string(kFieldsIncomplete));
  const auto& text = member->get_ref<const std::string&>();
  // A missing or non-string member gets kFieldsIncomplete, while an empty, oversized or
  // control-bearing string gets kInvalidField.
  if (text.empty() || text.size() > kMaxAppFieldBytes || has_control_character(text)) {
    return std::unexpected(std::string(kInvalidField));
  }
  return text;
}

std::string broker_authorize_url(const BrowserLoginPlan& plan, std::string_view api_key,
                                 const BrokerOrigins& origins) {
  if (plan.broker_id == "zerodha") {
    // Zerodha's address carries no redirect_uri. The state goes inside the redirect_params value
    // as "state=" followed by the hex token.
    return origins.kite_login + "/connect/login?" +
           url::serialize_form({{"v", "3"}, {"api_key", std::string(api_key)}, {"redirect_params", "state=" + plan.state}});
  }
  // Any id other than upstox gets the fyers address here. browser_login_plan only ever yields the
  // three known ids.
  const std::string prefix = plan.broker_id == "upstox" ? origins.upstox_api + "/v2/login/authorization/dialog?"
                                                        : origins.fyers_api + "/api/v3/generate-authcode?";
  return prefix + url::serialize_form({{"client_id", std::string(api_key)},
                                       {"response_type", "code"},
                                       {"redirect_uri", plan.redirect_uri},
                                       {"state", plan.state}});
}

std::optional<std::string> accept_callback_request(std::string_view request_line, const BrowserLoginPlan& plan) {
  // At most one LF and then one CR are stripped, so both a CR LF ending and a bare LF ending are
  // handled.
  if (request_line.ends_with('\n')) request_line.remove_suffix(1);
  if (request_line.ends_with('\r')) request_line.remove_suffix(1);
  // Exactly three parts at single spaces; a GET of a non-empty absolute path.
  const auto parts = split_at_spaces(request_line);
  if (parts.size() != 3 || parts[0] != "GET" || parts[1].empty() || parts[1].front() != '/') return std::nullopt;
  const auto target = parts[1];
  // A target starting with "//" would parse as a network-path reference, with the text after "//"
  // taken as a host. A lone "/" is still allowed.
  if (target.size() > 1 && target.starts_with("//")) return std::nullopt;
  // The parsed paths compare as a browser would see them; no fragment.
  const auto request = url::parse("http://127.0.0.1:" + std::to_string(plan.port) + std::string(target));
  const auto expected = url::parse(plan.redirect_uri);
  if (!request || !expected || request->pathname() != expected->pathname() || request->fragment()) {
    return std::nullopt;
  }
  // Any '%' in the raw path, before the first '?', refuses the request, whatever the parsed
  // pathname was.
  if (target.substr(0, target.find('?')).find('%') != std::string_view::npos) return std::nullopt;
  const auto pairs = url::parse_form(request->query().value_or(""));
  // A repeated name, such as two state pairs, refuses the whole request, so no single value has to
  // be picked.
  std::set<std::string> names;
  for (const auto& pair : pairs) {
    if (!names.insert(pair.first).second) return std::nullopt;
  }
  std::optional<std::string> state;
  std::optional<std::string> code;
  const auto code_name = callback_code_parameter(plan.broker_id);
  for (const auto& [name, value] : pairs) {
    if (name == "state") state = value;
    // An error pair refuses the request even when a valid state and code sit beside it.
    if (name == "error") return std::nullopt;
    if (name == code_name) code = value;
  }
  // The state must equal the plan's exactly. The code must be 1 to 8192 bytes with no control
  // characters.
  if (!state || *state != plan.state) return std::nullopt;
  if (!code || code->empty() || code->size() > kMaxCodeBytes || has_control_character(*code)) return std::nullopt;
  return code;
}

}  // namespace corvane::brokers

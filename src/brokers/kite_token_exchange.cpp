/*
 * Exchanges Kite's one-time request token for an access token. post_kite_request_token computes
 * the checksum, sends the form on the blocking pool and passes the body to
 * read_kite_exchange_reply. That function checks the envelope strictly with distinct_members, find
 * and is_null before it trusts any field. check_pasted_request_token validates what the user
 * pasted before any exchange.
 */
#include "brokers/kite_token_exchange.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "crypto/sha256.hpp"
#include "json/strict_json.hpp"
#include "net/https_client.hpp"
#include "text/white_space.hpp"
#include "url/form_urlencoded.hpp"

namespace corvane::brokers {
namespace {

constexpr std::string_view kUnreachable = "Could not reach Kite: ";
constexpr std::size_t kMaxPastedToken = 128;

std::unexpected<std::string> unreadable() { return std::unexpected(std::string(kKiteUnreadableReply)); }

// The members of an object, or nothing when the node is not one or a key repeats.
const json::Members* distinct_members(const json::Node& node) {
  // The set holds views into the members' own keys, which outlive the loop.
  const auto* members = node.members();
  if (!members) return nullptr;
  std::set<std::string_view> seen;
  for (const auto& member : *members) {
    if (!seen.insert(member.key).second) return nullptr;
  }
  return members;
}

// Returns the first match; callers have already rejected repeated keys through distinct_members.
const json::Node* find(const json::Members& members, std::string_view key) {
  for (const auto& member : members) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

// A member that is absent and one whose value is JSON null are treated alike.
bool is_null(const json::Node* node) { return !node || std::holds_alternative<std::nullptr_t>(node->value); }

bool token_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string kite_exchange_checksum(std::string_view api_key, std::string_view request_token,
                                   std::string_view api_secret) {
  std::string joined;
  joined.reserve(api_key.size() + request_token.size() + api_secret.size());
  joined.append(api_key).append(request_token).append(api_secret);
  return crypto::sha256_hex(joined);
}

// Shape errors always give the unreadable text, whatever the HTTP status. For example, 403 with
// {"status":"error","message":"Token is invalid"} yields the message, and the same reply without a
// message yields "Kite returned HTTP 403".
std::expected<KiteTokenData, std::string> read_kite_exchange_reply(int status, std::string_view body) {
  const auto parsed = json::parse_strict(body);
  if (!parsed) return unreadable();
  const auto* envelope = distinct_members(*parsed);
  if (!envelope) return unreadable();

  const auto* state = find(*envelope, "status");
  if (!state || !state->is_string()) return unreadable();
  const auto* message = find(*envelope, "message");
  if (!is_null(message) && !message->is_string()) return unreadable();
  std::optional<KiteTokenData> data;
  // A non-null "data" must be an object whose access_token and user_id are both strings; any other
  // fields are ignored.
  if (const auto* given = find(*envelope, "data"); !is_null(given)) {
    const auto* fields = distinct_members(*given);
    if (!fields) return unreadable();
    const auto* token = find(*fields, "access_token");
    const auto* user = find(*fields, "user_id");
    if (!token || !token->is_string() || !user || !user->is_string()) return unreadable();
    data = KiteTokenData{*token->string(), *user->string()};
  }

  // All three conditions are required: a 200 reply whose status is "success" but which has no data
  // falls through to the message or the HTTP text.
  if (status == 200 && *state->string() == "success" && data) return std::move(*data);
  // An empty message is still returned as the error, ahead of the HTTP status text.
  if (!is_null(message)) return std::unexpected(*message->string());
  return std::unexpected("Kite returned HTTP " + std::to_string(status));
}

boost::asio::awaitable<std::expected<KiteTokenData, std::string>> post_kite_request_token(
    AsyncRuntime& runtime, KiteApi api, std::string api_key, std::string request_token, std::string api_secret) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = api.origin + "/session/token";
  request.headers = {{"X-Kite-Version", "3"}, {"Content-Type", "application/x-www-form-urlencoded"}};
  const std::string checksum = kite_exchange_checksum(api_key, request_token, api_secret);
  request.body = url::serialize_form({{"api_key", api_key}, {"request_token", request_token}, {"checksum", checksum}});
  request.deadline = api.time_limit;
  request.body_limit = kKiteExchangeReplyCap;
  // The request moves into the task, so the blocking thread does not refer back to this frame.
  auto send = [request = std::move(request)] { return net::HttpsClient().send(request); };
  auto result = co_await run_blocking(runtime, std::move(send));
  if (!result) {
    const auto& failure = result.error();
    // The client could not be set up: its own text.
    if (failure.kind == net::HttpErrorKind::Setup) co_return std::unexpected(failure.text);
    // A status line had arrived: the body broke off, took too long or was too large.
    if (failure.status != 0) co_return unreadable();
    co_return std::unexpected(std::string(kUnreachable) + failure.text);
  }
  co_return read_kite_exchange_reply(result->status, result->body);
}

std::expected<std::string, std::string> check_pasted_request_token(std::string_view pasted) {
  // Trimming comes first, so surrounding spaces or newlines do not count toward the length limit.
  const std::string_view token = text::trim_white_space(pasted);
  const bool valid = !token.empty() && token.size() <= kMaxPastedToken &&
                     std::all_of(token.begin(), token.end(), token_character);
  if (!valid) return std::unexpected(std::string(kPasteJustTheToken));
  return std::string(token);
}

}  // namespace corvane::brokers

/*
 * Revokes Kite sessions and decides what happens to one Kite does not confirm as gone. kite_logout
 * sends a DELETE with the key and token, and kite_logout_verdict judges the complete reply. When
 * revocation is not confirmed, retire_kite_token keeps the pair both through a durable cleanup
 * record and in the in-memory unconfirmed list. The sentence added to the reason depends on
 * whether the durable save worked.
 */
#include "brokers/kite_revocation.hpp"

#include <nlohmann/json.hpp>

#include "brokers/broker_records.hpp"
#include "brokers/held_kite_token.hpp"
#include "json/bounded_json.hpp"
#include "net/https_client.hpp"
#include "net/percent_encode.hpp"

namespace corvane::brokers {
namespace {

constexpr std::string_view kUnreachable = "Could not reach Kite: ";
constexpr std::string_view kTooLarge = "Kite logout response was too large.";
constexpr std::string_view kUnreadable = "Could not read Kite logout.";

}  // namespace

std::expected<void, std::string> kite_logout_verdict(int status, const std::string& body) {
  const auto parsed = corvane::json::parse_bounded(body);
  if (parsed && parsed->is_object()) {
    const auto& reply = *parsed;
    const auto member = [&](const char* name) {
      const auto found = reply.find(name);
      // A missing member yields JSON null, so the comparisons below simply fail instead of
      // throwing.
      return found == reply.end() ? nlohmann::json() : *found;
    };
    // A 200 alone is not enough: data must be the boolean true.
    if (status == 200 && member("status") == "success" && member("data") == true) return {};
    // Kite no longer knows the session: it is gone either way.
    if (status == 403 && member("error_type") == "TokenException") return {};
  }
  // An unparsable body or a non-object reply lands here along with any other status. For example,
  // status 500 gives "(HTTP 500)".
  return std::unexpected("Kite did not confirm logout (HTTP " + std::to_string(status) + ").");
}

boost::asio::awaitable<std::expected<void, std::string>> kite_logout(AsyncRuntime& runtime, std::string api_key,
                                                                     std::string access_token, KiteApi api) {
  net::HttpRequest request;
  request.method = "DELETE";
  // The key and token are percent-encoded in the query, but the Authorization header carries them
  // raw.
  request.url = api.origin + "/session/token?api_key=" + net::percent_encode(api_key) +
                "&access_token=" + net::percent_encode(access_token);
  request.headers = {{"X-Kite-Version", "3"}, {"Authorization", "token " + api_key + ":" + access_token}};
  request.deadline = api.time_limit;
  request.body_limit = kKiteLogoutReplyCap;
  auto send = [request = std::move(request)] { return net::HttpsClient().send(request); };
  auto result = co_await run_blocking(runtime, std::move(send));
  if (!result) {
    const auto& failure = result.error();
    // Size is checked before status, so an oversized reply reports too large whatever its status
    // line said.
    if (failure.kind == net::HttpErrorKind::TooLarge) co_return std::unexpected(std::string(kTooLarge));
    if (failure.status != 0) co_return std::unexpected(std::string(kUnreadable));
    co_return std::unexpected(std::string(kUnreachable) + failure.text);
  }
  co_return kite_logout_verdict(result->status, result->body);
}

boost::asio::awaitable<std::string> retire_kite_token(AsyncRuntime& runtime, std::string api_key,
                                                      std::string access_token, std::string reason, KiteApi api) {
  auto revoked = co_await kite_logout(runtime, api_key, access_token, api);
  if (revoked) co_return reason;
  auto save = [api_key, access_token] { return save_zerodha_cleanup_record(api_key, access_token); };
  const auto saved = co_await run_blocking(runtime, std::move(save));
  // Added to memory whether or not the durable save worked. Skipped when the same pair is already
  // listed, so retiring the same pair again adds no duplicate.
  unconfirmed_kite_sessions().append_unless_present({api_key, access_token});
  if (saved) {
    co_return reason +
        " Zerodha did not confirm revocation. The token is stored only for cleanup; use Disconnect to retry.";
  }
  co_return reason +
      " Zerodha did not confirm revocation and the vault is unavailable. Keep the app open to retry Disconnect, or "
      "revoke the session in Zerodha's portal.";
}

}  // namespace corvane::brokers

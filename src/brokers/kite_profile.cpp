/*
 * Checks a Kite access token by asking Kite's profile endpoint which account owns it.
 * verify_kite_session sends the GET with the key and token and maps transport and status failures
 * to fixed texts. kite_profile_account takes data.user_id from a complete 200 body, and any other
 * reply shape gives the identity-unconfirmed text.
 */
#include "brokers/kite_profile.hpp"

#include <nlohmann/json.hpp>

#include "brokers/browser_login_plan.hpp"
#include "json/bounded_json.hpp"
#include "net/https_client.hpp"

namespace corvane::brokers {
namespace {

constexpr std::string_view kUnreachable = "Could not reach Kite: ";
constexpr std::size_t kMaxAccountIdBytes = 80;

std::unexpected<std::string> failure(std::string_view text) { return std::unexpected(std::string(text)); }

}  // namespace

std::expected<std::string, std::string> kite_profile_account(std::string_view body) {
  const auto parsed = json::parse_bounded(body);
  if (!parsed) return failure(kKiteProfileInvalid);
  const nlohmann::json& reply = *parsed;
  if (!reply.is_object()) return failure(kKiteIdentityUnconfirmed);
  const auto status = reply.find("status");
  // The status member must equal the string "success"; a missing or differently typed status fails
  // the same way.
  if (status == reply.end() || *status != "success") return failure(kKiteIdentityUnconfirmed);
  const nlohmann::json::json_pointer at("/data/user_id");
  if (!reply.contains(at) || !reply.at(at).is_string()) return failure(kKiteIdentityUnconfirmed);
  const auto& id = reply.at(at).get_ref<const std::string&>();
  // The ID must have between 1 and 80 bytes and no control characters. For example, an 81-byte ID
  // is refused.
  if (id.empty() || id.size() > kMaxAccountIdBytes || has_control_character(id)) {
    return failure(kKiteIdentityUnconfirmed);
  }
  return id;
}

boost::asio::awaitable<std::expected<std::string, std::string>> verify_kite_session(AsyncRuntime& runtime,
                                                                                   std::string api_key,
                                                                                   std::string access_token,
                                                                                   KiteApi api) {
  net::HttpRequest request;
  request.method = "GET";
  request.url = api.origin + "/user/profile";
  request.headers = {{"X-Kite-Version", "3"}, {"Authorization", "token " + api_key + ":" + access_token}};
  request.deadline = api.time_limit;
  request.body_limit = kKiteProfileReplyCap;
  auto send = [request = std::move(request)] { return net::HttpsClient().send(request); };
  auto result = co_await run_blocking(runtime, std::move(send));
  if (!result) {
    const auto& error = result.error();
    // A status line had arrived: the status decides before the body does.
    if (error.status != 0 && error.status != 200) co_return failure(kKiteSessionRejected);
    // Reached only when the status line said 200. An oversized 200 body is invalid, while a 500
    // has already been answered as rejected.
    if (error.status != 0 && error.kind == net::HttpErrorKind::TooLarge) co_return failure(kKiteProfileInvalid);
    if (error.status != 0) co_return failure(kKiteProfileUnreadable);
    // Status 0 means no status line arrived, so the transport's own text is appended.
    co_return std::unexpected(std::string(kUnreachable) + error.text);
  }
  if (result->status != 200) co_return failure(kKiteSessionRejected);
  co_return kite_profile_account(result->body);
}

}  // namespace corvane::brokers

/*
 * Finishes an Apple sign-in delivered by an app link. The pending attempt is taken by its state,
 * and browser attempts that carry a PKCE verifier are failed instead. Otherwise the link's
 * identity token and the attempt's nonce are posted to the account service's sign-in endpoint. A
 * 200 reply with a token goes to finish_sign_in, and every failure is reported through
 * fail_sign_in for the attempt's generation.
 */
#include "auth/deep_link_sign_in.hpp"

#include "auth/account_context.hpp"
#include "auth/account_texts.hpp"
#include "auth/sign_in_attempts.hpp"

namespace corvane::auth {
namespace {

constexpr std::string_view kAppleFailurePrefix = "Apple sign-in didn't complete: ";

// A 200 reply must be an object whose token is a non-empty string, and the email is kept only when
// it is a string. 401 maps to the rejected text, and any other status gets the generic status
// text.
std::expected<SessionGrant, std::string> grant_from(const AccountPostResult& reply) {
  if (!reply) return std::unexpected(reply.error());
  if (reply->status == 200) {
    const auto& body = reply->body;
    const auto token = body.is_object() ? body.find("token") : body.end();
    if (!body.is_object() || token == body.end() || !token->is_string() || token->get<std::string>().empty()) {
      return std::unexpected(std::string(kUnreadableResponseText));
    }
    SessionGrant grant{token->get<std::string>(), std::nullopt};
    if (const auto email = body.find("email"); email != body.end() && email->is_string()) {
      grant.email = email->get<std::string>();
    }
    return grant;
  }
  if (reply->status == 401) return std::unexpected(std::string(kSignInRejectedText));
  return std::unexpected(http_status_text(reply->status));
}

boost::asio::awaitable<std::expected<void, std::string>> exchange_apple_token(AppHandle app, PendingSignIn attempt,
                                                                             std::string id_token) {
  if (attempt.nonce.empty()) co_return std::unexpected(std::string(kCallbackInvalidPrefix) + "nonce missing");
  // This body's member order is fixed: provider, id_token, nonce.
  nlohmann::ordered_json body;
  body["provider"] = "apple";
  body["id_token"] = std::move(id_token);
  body["nonce"] = attempt.nonce;
  auto api = account_services(app).api;
  // The dump is compact, and the replace handler substitutes invalid UTF-8 instead of throwing.
  std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto reply = co_await api->post_text(app->runtime(), "/v1/auth/signin", std::move(text));
  auto grant = grant_from(reply);
  if (!grant) co_return std::unexpected(grant.error());
  std::string provider = "apple";
  auto finished = co_await finish_sign_in(app, std::move(attempt), std::move(*grant), std::move(provider));
  co_return finished;
}

}  // namespace

boost::asio::awaitable<void> complete_deep_link_sign_in(AppHandle app, std::string state, std::string id_token) {
  HostState& host = host_state(app);
  auto attempt = co_await take_pending_sign_in(host, std::move(state));
  // When no attempt matches, there is nothing to report and the link is dropped silently.
  if (!attempt) co_return;
  // The generation is kept before the attempt is moved into the exchange, so later failures still
  // name it.
  const auto generation = attempt->attempt_generation;
  if (!attempt->code_verifier.empty()) {
    // A browser attempt with PKCE: this link cannot complete it, and its own flow
    // will no longer find it, so its failure is reported here.
    std::string detail(kAppLinkForBrowserAttemptText);
    co_await fail_sign_in(host, std::move(detail), generation);
    co_return;
  }
  auto completed = co_await exchange_apple_token(app, std::move(*attempt), std::move(id_token));
  if (completed) co_return;
  std::string detail = std::string(kAppleFailurePrefix) + completed.error();
  co_await fail_sign_in(host, std::move(detail), generation);
}

}  // namespace corvane::auth

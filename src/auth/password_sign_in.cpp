/*
 * Carries out e-mail and password account requests. Under the host command lock it checks the
 * intent, applies the sign-in gate only for "signin", and posts the intent, e-mail and password to
 * the account service. A 200 reply must carry a token, which is saved as a new session under the
 * account lock; a 202 reply asks the user to check their mail. Any other reply gives back the
 * server's message, or the status text when the message is empty.
 */
#include "auth/password_sign_in.hpp"

#include <algorithm>
#include <array>

#include "auth/account_context.hpp"
#include "auth/account_texts.hpp"
#include "auth/sign_in_attempts.hpp"

namespace corvane::auth {
namespace {

using Answer = std::expected<PageJson, std::string>;

// These are the only intents forwarded. Any other value is refused before anything is sent.
constexpr std::array<std::string_view, 4> kIntents = {"signin", "signup", "resend", "reset"};

// Returns "" when the body is not an object or the member is missing or not a string, so callers
// test for emptiness only.
std::string text_member(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return {};
  const auto found = body.find(key);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

PageJson answer(std::string_view status, std::string message) {
  PageJson json;
  json["status"] = status;
  json["message"] = std::move(message);
  return json;
}

// The account lock is released before answering. If persisting fails after the service issued a
// token the session no longer keeps, that token is revoked later, outside the lock.
boost::asio::awaitable<Answer> store_password_session(AppHandle app, HostState& host, SessionGrant grant) {
  std::expected<void, PersistFailure> persisted;
  {
    auto account = co_await host.account_lock.lock();
    std::string provider = "email";
    persisted = co_await persist_new_session(app, grant, std::move(provider));
  }
  if (persisted) co_return answer("signed_in", "");
  if (persisted.error().issued_token_dropped) revoke_dropped_session_later(app, grant.token);
  co_return std::unexpected(persisted.error().text);
}

}  // namespace

boost::asio::awaitable<Answer> account_password(AppHandle app, std::string intent, std::string email,
                                                std::string password) {
  HostState& host = host_state(app);
  // The command lock is held through the network round trip and the save, so account commands
  // cannot overlap.
  auto command = co_await host.command_lock->lock();

  if (std::find(kIntents.begin(), kIntents.end(), intent) == kIntents.end()) {
    co_return std::unexpected(std::string(kUnknownAccountRequestText));
  }
  if (intent == "signin") {
    // Sign-up, resend and reset skip the gate; only a sign-in creates a session.
    auto gate = co_await on_blocking_pool(app, [&host] { return sign_in_gate(host); });
    if (!gate) co_return std::unexpected(gate.error());
  }

  nlohmann::json body{{"intent", std::move(intent)}, {"email", std::move(email)}, {"password", std::move(password)}};
  auto reply = co_await post_account_api(app, "/v1/auth/password", std::move(body));
  if (!reply) co_return std::unexpected(reply.error());
  auto message = text_member(reply->body, "message");

  if (reply->status == 200) {
    SessionGrant grant{text_member(reply->body, "token"), std::nullopt};
    // A 200 reply without a token string cannot be saved and counts as unreadable.
    if (grant.token.empty()) co_return std::unexpected(std::string(kUnreadableResponseText));
    if (auto account_email = text_member(reply->body, "email"); !account_email.empty()) grant.email = account_email;
    auto stored = co_await store_password_session(app, host, std::move(grant));
    co_return stored;
  }
  if (reply->status == 202) co_return answer("check_email", std::move(message));
  // For other statuses, a non-empty server message takes precedence. A 400 with no message falls
  // back to http_status_text(400).
  if (!message.empty()) co_return std::unexpected(std::move(message));
  co_return std::unexpected(http_status_text(reply->status));
}

}  // namespace corvane::auth

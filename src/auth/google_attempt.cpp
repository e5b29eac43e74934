/*
 * Builds the PKCE, state and nonce values of a Google attempt and the authorization address that
 * carries them. It also reads the code, state and error back from a redirect. Taking an attempt
 * removes it from the host's pending map under its lock, so only one caller can complete or fail a
 * given state.
 */
#include "auth/google_attempt.hpp"

#include <chrono>
#include <span>

#include "auth/sign_in_attempts.hpp"
#include "corvane/google_client.hpp"
#include "crypto/base64.hpp"
#include "crypto/random.hpp"
#include "crypto/sha256.hpp"
#include "url/form_urlencoded.hpp"
#include "url/percent_encode.hpp"

namespace corvane::auth {

// The verifier's characters are hashed as raw bytes, and the 32-byte digest is base64url-encoded
// as the S256 method expects.
std::string code_challenge_for(std::string_view code_verifier) {
  const auto digest = crypto::sha256(std::span(reinterpret_cast<const std::uint8_t*>(code_verifier.data()),
                                               code_verifier.size()));
  return crypto::base64url_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::expected<GoogleAttemptValues, std::string> make_google_attempt_values() {
  GoogleAttemptValues values;
  // Any failure of the random source aborts the whole set, so partly filled values are never
  // returned.
  auto verifier = crypto::random_hex(48);
  if (!verifier) return std::unexpected(verifier.error());
  values.code_verifier = std::move(*verifier);
  values.code_challenge = code_challenge_for(values.code_verifier);
  auto state = crypto::random_hex(24);
  if (!state) return std::unexpected(state.error());
  values.state = std::move(*state);
  auto nonce = crypto::random_hex(16);
  if (!nonce) return std::unexpected(nonce.error());
  values.nonce = std::move(*nonce);
  return values;
}

std::string google_redirect_uri(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/callback";
}

std::string google_authorization_url(std::string_view redirect_uri, const GoogleAttemptValues& values) {
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"response_type", "code"},         {"client_id", kGoogleClientId},
      {"redirect_uri", redirect_uri},    {"scope", "openid email profile"},
      {"state", values.state},           {"nonce", values.nonce},
      {"code_challenge", values.code_challenge}, {"code_challenge_method", "S256"},
  };
  std::string url(kGoogleAuthorizationEndpoint);
  char separator = '?';
  // The first pair is joined with '?' and each later one with '&'. Values are percent-encoded
  // outside the unreserved set, and keys are written as they are.
  for (const auto& [key, value] : pairs) {
    url += separator;
    url += key;
    url += '=';
    url += corvane::url::percent_encode(value, corvane::url::EncodeSet::Unreserved);
    separator = '&';
  }
  return url;
}

CallbackQuery parse_callback_query(const url::Url& address) {
  CallbackQuery query;
  // An address with no query gives three empty fields.
  if (!address.query()) return query;
  for (auto& [key, value] : url::parse_form(*address.query())) {
    if (key == "code") query.code = value;
    else if (key == "state") query.state = value;
    else if (key == "error") query.error = value;
  }
  return query;
}

boost::asio::awaitable<TakenAttempt> take_sign_in_attempt(HostState& host, std::string state) {
  auto pending = co_await host.pending_sign_ins.lock.lock();
  auto node = host.pending_sign_ins.by_state.extract(state);
  if (node.empty()) co_return TakenAttempt{};
  // Because the test is >=, an attempt taken at exactly its deadline counts as expired.
  const bool expired = std::chrono::steady_clock::now() >= node.mapped().deadline;
  co_return TakenAttempt{expired ? TakeOutcome::Expired : TakeOutcome::Taken, std::move(node.mapped())};
}

boost::asio::awaitable<std::optional<PendingSignIn>> take_live_attempt(HostState& host, std::string state) {
  auto taken = co_await take_sign_in_attempt(host, std::move(state));
  if (taken.outcome == TakeOutcome::Taken) co_return std::move(taken.attempt);
  // A missing attempt is answered as none without any report, since it has no generation to fail.
  if (taken.outcome == TakeOutcome::Expired) {
    std::string detail = std::string(kGooglePrefix) + std::string(kGoogleTimedOutReason);
    co_await fail_sign_in(host, std::move(detail), taken.attempt.attempt_generation);
  }
  co_return std::nullopt;
}

}  // namespace corvane::auth

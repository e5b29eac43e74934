#pragma once
// The values of one Google sign-in attempt, the authorization address built
// from them, the callback query read back from a redirect, and the taking of an
// attempt that tells an expired one from none.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "auth/account_state.hpp"
#include "auth/session_types.hpp"
#include "url/url.hpp"

namespace corvane::auth {

inline constexpr std::string_view kGooglePrefix = "Google sign-in didn't complete: ";
inline constexpr std::string_view kGoogleTimedOutReason = "Sign-in timed out \xE2\x80\x94 the browser never returned.";
inline constexpr std::string_view kPasteNotLoopbackText =
    "Paste the whole address the browser stopped on; it starts with http://127.0.0.1:";
inline constexpr std::string_view kPasteOtherAttemptText =
    "That address is from another sign-in attempt. Paste the one from this attempt.";

struct GoogleAttemptValues {
  std::string code_verifier;   // 96 hex characters
  std::string code_challenge;  // base64url(SHA-256(verifier)), 43 characters
  std::string state;           // 48 hex characters
  std::string nonce;           // 32 hex characters
};

// Made in this order: verifier, challenge, state, nonce.
std::expected<GoogleAttemptValues, std::string> make_google_attempt_values();
std::string code_challenge_for(std::string_view code_verifier);

std::string google_redirect_uri(std::uint16_t port);
// The eight pairs in their fixed order, each value percent-encoded.
std::string google_authorization_url(std::string_view redirect_uri, const GoogleAttemptValues& values);

struct CallbackQuery {
  std::optional<std::string> code;
  std::optional<std::string> state;
  std::optional<std::string> error;
};

// Form-decoded pairs of the query; a repeated key counts with its last value.
CallbackQuery parse_callback_query(const url::Url& address);

enum class TakeOutcome { Taken, Expired, None };
struct TakenAttempt {
  TakeOutcome outcome = TakeOutcome::None;
  PendingSignIn attempt;  // set for Taken and Expired
};

// Removes the attempt stored under the state, whatever its deadline, and says
// whether it was still valid, had expired, or was not there.
boost::asio::awaitable<TakenAttempt> take_sign_in_attempt(HostState& host, std::string state);

// Takes the attempt; one that had expired is reported as timed out (for its own
// generation) and answered as none.
boost::asio::awaitable<std::optional<PendingSignIn>> take_live_attempt(HostState& host, std::string state);

}  // namespace corvane::auth

#pragma once
// The machinery every sign-in method ends in: the gate, the one pending browser
// attempt with the account generation that tells a late completion it is
// stale, failure and cancel reports, and the storing of a new session with its
// recovery when the vault refuses it.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "auth/account_state.hpp"
#include "auth/session_types.hpp"

namespace corvane::auth {

// What the account service returned for a successful sign-in.
struct SessionGrant {
  std::string token;
  std::optional<std::string> email;
};

// Refuses while a sign-out is unfinished or undecidable, or while the saved
// session could not be verified. Blocks briefly on the vault and the markers.
std::expected<void, std::string> sign_in_gate(HostState& host);

// Replaces whatever attempt was pending (silently) with this one, numbered with
// the next account generation. Refused under the account lock like the gate.
boost::asio::awaitable<std::expected<void, std::string>> register_pending_sign_in(HostState& host, std::string state,
                                                                                 PendingSignIn attempt);

// Removes the attempt; answers it only while its deadline has not come.
boost::asio::awaitable<std::optional<PendingSignIn>> take_pending_sign_in(HostState& host, std::string state);

// Moves the generation on, clears the map and emits "oauth://failed".
boost::asio::awaitable<void> emit_sign_in_failed(HostState& host, std::string detail);

// emit_sign_in_failed only while the attempt is still the current one.
boost::asio::awaitable<void> fail_sign_in(HostState& host, std::string detail, std::uint64_t attempt_generation);

// Drops every pending attempt ("Sign-in cancelled." once when there was one).
boost::asio::awaitable<void> cancel_pending_sign_ins(HostState& host);

// Why a new session was not stored, and whether the token the service issued
// for it was dropped unrevoked (then the caller revokes it once its locks are released).
struct PersistFailure {
  std::string text;
  bool issued_token_dropped = false;
};

// Stores the session of a sign-in; its callers hold the account lock.
boost::asio::awaitable<std::expected<void, PersistFailure>> persist_new_session(AppHandle app, SessionGrant grant,
                                                                               std::string provider);

// Completes a browser attempt: stores its session and emits "oauth://completed".
boost::asio::awaitable<std::expected<void, std::string>> finish_sign_in(AppHandle app, PendingSignIn attempt,
                                                                       SessionGrant grant, std::string provider);

// Writes the four session entries, keeping the stored sign-in time when the
// same account signs in again with the same provider.
std::expected<void, std::string> store_session_blocking(const std::string& since, const std::string& token,
                                                        const std::string& email, const std::string& provider);

// The post-sign-in task: the sign-in step of the earlier edition's import.
void spawn_post_sign_in_task(const AppHandle& app);

// Revokes a token that was issued but not kept, in its own task; logs the outcome.
void revoke_dropped_session_later(const AppHandle& app, std::string token);

}  // namespace corvane::auth

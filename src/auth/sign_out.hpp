#pragma once
// Ending an account session. Before anything is revoked or deleted the intent
// is recorded in memory, on disk and in the vault; until the whole sequence has
// run to its end the account stays locked, and the next sign-out or session
// verification resumes it.
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <expected>
#include <filesystem>
#include <string>

#include "app/app.hpp"

namespace corvane::auth {

// Sets the flag first, then writes the pending marker and AUTH_SIGNOUT_PENDING
// (both attempted); the marker's error wins over the vault's.
std::expected<void, std::string> record_signout_intent(const std::filesystem::path& pending_marker,
                                                       std::atomic<bool>& signout_locked);

// Revokes a session token at the service. 204 revokes it; so does 401, the
// service's word for a token that is no longer valid, so a session that died
// elsewhere never keeps the account locked.
boost::asio::awaitable<std::expected<void, std::string>> revoke_server_session(AppHandle app, std::string token);

// Revokes the saved session and any cleanup token, removes the session entries,
// the intent and the markers, and unlocks the account. The detail text of the
// step that failed otherwise.
boost::asio::awaitable<std::expected<void, std::string>> revoke_and_clear_session(AppHandle app);

// The body of sign_out: cancels what could still act for the account, then
// clears the account and stops the core side by side.
boost::asio::awaitable<std::expected<void, std::string>> sign_out_flow(AppHandle app);

}  // namespace corvane::auth

#pragma once
// Online verification of the saved session, and the account check the research
// core runs before it starts.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>

#include "app/app.hpp"
#include "auth/session_state.hpp"

namespace corvane::auth {

// Never fails: every outcome ends as a notice and the resulting state. A locked
// account resumes its sign-out instead of being verified.
boost::asio::awaitable<SessionState> verify_account_session(AppHandle app);

// Rewrites AUTH_PROVIDER and AUTH_EMAIL where they differ, in one transaction.
std::expected<void, std::string> update_account_identity(const std::string& provider, const std::string& email);

// The core session gate on the blocking pool.
boost::asio::awaitable<std::expected<void, std::string>> run_account_check(AppHandle app);

}  // namespace corvane::auth

#pragma once
// Completes a pending sign-in from a corvane://oauth/callback link that a second
// launch handed over: the identity token of the link is exchanged for a
// session at the account service.
#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/app.hpp"

namespace corvane::auth {

inline constexpr std::string_view kAppLinkForBrowserAttemptText =
    "Google sign-in didn't complete: The sign-in callback was not valid: unexpected app link";

// The outcome reaches the interface only as "oauth://completed" or "oauth://failed".
boost::asio::awaitable<void> complete_deep_link_sign_in(AppHandle app, std::string state, std::string id_token);

}  // namespace corvane::auth

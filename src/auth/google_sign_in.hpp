#pragma once
// Google sign-in in the system browser: the authorization-code flow with PKCE,
// a loopback listener that takes the browser's redirect, the pasted address the
// browser stopped on, the attempt's time limit, and the exchange of the code
// with the account service.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "auth/session_types.hpp"

namespace corvane::auth {

inline constexpr std::chrono::seconds kGoogleBrowserTimeLimit{180};

// Gate, values, listener, registration, then the time-limit and callback tasks;
// answers the authorization URL or the error text.
boost::asio::awaitable<std::expected<std::string, std::string>> start_google_loopback_sign_in(
    AppHandle app, std::chrono::milliseconds time_limit);

// Completes the attempt named by a redirect address (pasted or handed over by
// the device service), or answers one of the two paste refusals.
boost::asio::awaitable<std::expected<void, std::string>> complete_from_callback_address(AppHandle app,
                                                                                        std::string address);

// Exchanges the code of a taken attempt; every outcome is reported by event.
// True when the sign-in completed.
boost::asio::awaitable<bool> exchange_google_code(AppHandle app, PendingSignIn attempt, std::optional<std::string> code,
                                                  std::optional<std::string> error);

// Emitted when the browser could not be opened on a sign-in page:
// {url: the page's address, detail: why}.
inline constexpr std::string_view kBrowserNotOpenedEvent = "oauth://browser_not_opened";

// Opens a sign-in page under the link policy; the error text when it could not
// be started. Either that failure or a failed exit of the opener is emitted.
std::expected<void, std::string> open_sign_in_page(const AppHandle& app, std::string_view address);

}  // namespace corvane::auth

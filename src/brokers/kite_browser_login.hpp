#pragma once
// The Kite login in the system browser: the host opens Kite's login page and
// waits on its own loopback listener (127.0.0.1:5310, path "/kite") for the
// browser to come back with a one-time request token. Every other request gets
// a small waiting page and the wait goes on; the redirect gets the connected
// page, or the failed page when Kite refused the login. A watcher ends the
// wait within its period once the attempt is cancelled or the account or the
// broker state moves; whichever ends first decides, and the other is dropped
// at once, which closes the listener and any open connection.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/account_state.hpp"
#include "async/async_runtime.hpp"
#include "brokers/attempt_registry.hpp"
#include "brokers/broker_endpoints.hpp"
#include "brokers/browser_login.hpp"
#include "url/form_urlencoded.hpp"

namespace corvane::brokers {

inline constexpr std::uint16_t kKiteCallbackPort = 5310;
inline constexpr std::string_view kKiteSignInCancelled = "Broker sign-in was cancelled.";
inline constexpr std::string_view kKiteApiKeyRequired = "A Kite API key is required first.";
inline constexpr std::string_view kKiteBrowserNotOpened = "The browser could not open Kite login.";
inline constexpr std::string_view kKiteRefusedLogin = "Kite refused the login.";

inline constexpr std::string_view kKiteWaitingPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
    "<html><body><p>Waiting for the Kite redirect...</p></body></html>";
inline constexpr std::string_view kKiteConnectedPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
    "                    <html><body style='font-family:sans-serif;display:grid;place-items:center;height:92vh'>"
    "                    <p>Connected &mdash; return to Corvane.</p></body></html>";
inline constexpr std::string_view kKiteFailedPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
    "<html><body style='font-family:sans-serif;display:grid;place-items:center;height:92vh'>"
    "<p>Login failed &mdash; return to Corvane.</p></body></html>";

// The value of the next pair named exactly "state" from `position` on (which
// moves past it), or nothing once the pairs are exhausted.
std::optional<std::string_view> find_state_param(const url::FormPairs& pairs, std::size_t& position);

// What one request line is: the awaited redirect with a request token, Kite's
// refusal (its text), or anything else.
struct KiteCallbackOutcome {
  enum class Kind { NotCallback, Token, Refusal };
  Kind kind = Kind::NotCallback;
  std::string text;  // the request token or the refusal's text
};
KiteCallbackOutcome classify_kite_callback(std::string_view request_line, std::string_view state);

// <login origin>/connect/login?v=3&api_key=<key>&redirect_params=state%3D<state>
std::string kite_login_address(std::string_view login_origin, std::string_view api_key, std::string_view state);

struct KiteBrowserLoginOptions {
  std::string login_origin = broker_origins().kite_login;
  std::uint16_t port = kKiteCallbackPort;  // the program always uses 5310
  UrlOpener open_url;                      // empty: xdg-open on the runtime
  std::chrono::milliseconds deadline{std::chrono::seconds(180)};  // from the moment the browser was opened
  std::chrono::milliseconds line_deadline{std::chrono::seconds(5)};
  std::chrono::milliseconds watch_period{100};
};

// "Port 5310 is already in use, ..." and "The browser never came back. ..." for the port.
std::string kite_port_in_use_text(std::uint16_t port);
std::string kite_browser_never_came_back_text(std::uint16_t port);

// kite_browser_login: the request token of the redirect, or the text the user
// sees. It owns the listener, which closes when it ends or is dropped.
boost::asio::awaitable<std::expected<std::string, std::string>> kite_browser_login(AsyncRuntime& runtime,
                                                                                   std::string api_key,
                                                                                   KiteBrowserLoginOptions options);

// kite_login_watcher: ends, with kKiteSignInCancelled, only once the flag is
// set or the account generation or broker epoch differs from the values given.
boost::asio::awaitable<std::string> kite_login_watcher(CancelFlag cancel, std::shared_ptr<HostState> host,
                                                       std::uint64_t generation, std::uint64_t epoch,
                                                       std::chrono::milliseconds period);

// The browser login raced against its watcher in the caller's task.
boost::asio::awaitable<std::expected<std::string, std::string>> kite_browser_login_watched(
    AsyncRuntime& runtime, const BrokerAttempt& attempt, std::shared_ptr<HostState> host, std::uint64_t generation,
    std::uint64_t epoch, std::string api_key, KiteBrowserLoginOptions options);

}  // namespace corvane::brokers

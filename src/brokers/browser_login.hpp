#pragma once
// The browser half of a broker login: build the plan, open the broker's
// authorization page in the system browser and wait on the broker's fixed
// loopback port for the one valid redirect, whose code is the answer.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_state.hpp"
#include "async/async_runtime.hpp"
#include "brokers/attempt_registry.hpp"
#include "brokers/broker_endpoints.hpp"
#include "brokers/browser_login_plan.hpp"

namespace corvane::brokers {

inline constexpr std::string_view kCallbackPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\nReturn to Corvane to verify your account.";

// Opens an address in the system browser; returns once the opener was started.
using UrlOpener = std::function<std::expected<void, std::string>(const std::string& address)>;

struct BrowserLoginOptions {
  CallbackPorts ports;                        // the program always uses 5310, 5311, 5312
  BrokerOrigins origins = broker_origins();
  UrlOpener open_url;                         // empty: xdg-open on the runtime
  std::chrono::milliseconds accept_wait{250};
  std::chrono::milliseconds deadline{180000};  // counted from the start of the wait
  std::chrono::milliseconds line_deadline{5000};  // for one connection's request line
};

// The browser-login sequence: the code of the broker's redirect, or the text
// the user sees. `app_fields` holds the developer app's "api_key" and "api_secret".
boost::asio::awaitable<std::expected<std::string, std::string>> browser_login_code(
    AsyncRuntime& runtime, const BrokerAttempt& attempt, std::shared_ptr<HostState> host, std::string broker_id,
    nlohmann::json app_fields, BrowserLoginOptions options = {});

}  // namespace corvane::brokers

#pragma once
// The broker-facing half of a browser connect: the loopback browser login with
// the user's developer app, the exchange of the redirect's code for an access
// token at the broker's API, and the check that the token belongs to the
// account the user expected. A Kite token that cannot be kept is revoked at
// once. Nothing is stored here.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/account_state.hpp"
#include "async/async_runtime.hpp"
#include "brokers/attempt_registry.hpp"
#include "brokers/browser_login.hpp"
#include "brokers/kite_revocation.hpp"

namespace corvane::brokers {

inline constexpr std::size_t kBrokerReplyCap = 262144;
inline constexpr std::size_t kMaxExpectedAccountBytes = 120;

inline constexpr std::string_view kExpectedAccountMissing =
    "Enter the expected broker account ID before opening login.";
inline constexpr std::string_view kExpectedAccountInvalid = "Enter a valid broker account ID.";

// Refuses a Zerodha login while a Zerodha cleanup is unfinished (its text).
using ZerodhaGuard = std::function<boost::asio::awaitable<std::expected<void, std::string>>()>;

struct BrokerLoginSettings {
  BrowserLoginOptions browser;  // ports, origins, opener, waits
  std::chrono::milliseconds time_limit{25000};  // each request at the broker's API
  std::size_t reply_cap = kBrokerReplyCap;
  KiteApi kite;                   // where a token is revoked
  ZerodhaGuard zerodha_guard;     // empty: nothing pending
  std::string ca_bundle;          // empty: the system's
};

// The account id in a token reply: "/data/user_id" for "zerodha", "user_id"
// for "upstox"; none otherwise or when it is not a string.
std::optional<std::string> credential_identity(std::string_view broker_id, const nlohmann::json& token_reply);

// broker_browser_login: the exchanged credentials, {"api_key","access_token"}
// (zerodha), {"access_token"} (upstox) or {"app_id","access_token"} (fyers),
// or the text the user sees.
boost::asio::awaitable<std::expected<nlohmann::json, std::string>> broker_browser_login(
    AsyncRuntime& runtime, const BrokerAttempt& attempt, std::shared_ptr<HostState> host, std::string broker_id,
    nlohmann::json app_fields, std::optional<std::string> expected_account, BrokerLoginSettings settings = {});

}  // namespace corvane::brokers

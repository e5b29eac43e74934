#pragma once
// The two Kite logins that end in a token exchange: kite_exchange, where the
// user pastes the request token into the native window, and kite_login_start,
// where the browser brings it back to the loopback listener. Both end in the
// exchange at Kite and the Kite connect step, and answer what it answers.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "brokers/attempt_registry.hpp"
#include "brokers/kite_connect.hpp"

namespace corvane::brokers {

inline constexpr std::string_view kEnterTheRequestToken = "Enter the request token.";

// What kite_exchange_token is given: the app keys exactly as read from the
// vault, the request token, the command's attempt, the account generation and
// broker epoch the command read before the exchange, and the expected account.
struct KiteExchangeRequest {
  AppHandle app;
  const BrokerAttempt* attempt = nullptr;  // the command's; outlives the call
  std::string api_key;
  std::string api_secret;
  std::string request_token;
  std::uint64_t account_generation = 0;
  std::uint64_t broker_epoch = 0;
  std::string expected_user_id;
};

// The checks, the exchange and the connect step. Nothing is stored when the
// exchange fails.
boost::asio::awaitable<std::expected<KiteConnected, std::string>> kite_exchange_token(KiteExchangeRequest request);

// kite_exchange: the connected session, nothing when the window was cancelled,
// or the text.
boost::asio::awaitable<std::expected<std::optional<KiteConnected>, std::string>> kite_exchange(
    AppHandle app, std::optional<std::string> expected_user_id, std::uint64_t request_id);

// kite_login_start: the connected session or the text; never nothing.
boost::asio::awaitable<std::expected<KiteConnected, std::string>> kite_login_start(
    AppHandle app, std::optional<std::string> expected_user_id, std::uint64_t request_id);

}  // namespace corvane::brokers

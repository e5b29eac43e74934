#pragma once
// Revocation of Kite sessions: one DELETE of the session at Kite's API, and
// the retirement that keeps an unconfirmed session for the cleanup, durably
// (a pending-revocation record) and in memory (UnconfirmedKiteSessions).
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

#include "async/async_runtime.hpp"
#include "brokers/broker_endpoints.hpp"

namespace corvane::brokers {

inline constexpr std::size_t kKiteLogoutReplyCap = 65536;

// Where and how Kite's API is reached. The program uses the origin in force
// (built in, or the acceptance one); tests inject a stub's loopback origin.
struct KiteApi {
  std::string origin = broker_origins().kite_api;
  std::chrono::milliseconds time_limit{15000};
};

// Nothing when Kite confirmed that the session no longer exists, else the text.
boost::asio::awaitable<std::expected<void, std::string>> kite_logout(AsyncRuntime& runtime, std::string api_key,
                                                                     std::string access_token, KiteApi api = {});

// The reason alone when the revocation was confirmed; otherwise the pair is
// kept for the cleanup and the reason comes with one of the two Zerodha sentences.
boost::asio::awaitable<std::string> retire_kite_token(AsyncRuntime& runtime, std::string api_key,
                                                      std::string access_token, std::string reason, KiteApi api = {});

// The verdict on a reply that arrived whole.
std::expected<void, std::string> kite_logout_verdict(int status, const std::string& body);

}  // namespace corvane::brokers

#pragma once
// The connect step every Kite login ends in: the session is checked at Kite,
// checked against the account this computer is pinned to, stored in one vault
// transaction, handed to the running research core, recorded in the audit log,
// and a holdings sync follows. Every failure retires the new token at Kite
// before its text is answered; a failure after the save puts the five Kite
// entries back and makes the core forget the token (stopping the core when it
// cannot be made to).
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "brokers/attempt_registry.hpp"
#include "brokers/kite_settings.hpp"
#include "json/page_json.hpp"

namespace corvane::brokers {

struct KiteConnectRequest {
  AppHandle app;
  // The calling command's attempt; it outlives the call.
  const BrokerAttempt* attempt = nullptr;
  // Stored as given: a typed key trimmed, a stored key as stored.
  std::string api_key;
  // Only a newly typed secret; none on the request-token paths.
  std::optional<std::string> api_secret;
  std::string access_token;
  // The account the token was issued to, as Kite named it.
  std::string user_id;
  // From resolve_expected_kite_account.
  std::optional<std::string> expected_user_id;
  // Read by the calling command before it obtained the token.
  std::uint64_t account_generation = 0;
  std::uint64_t broker_epoch = 0;
};

struct KiteConnected {
  std::string user_id;
  std::string expires_display;
  PageJson sync;  // the holdings-sync outcome, as the core wrote it
};

// {"user_id", "expires_display", "sync"}.
PageJson kite_connected_json(const KiteConnected& connected);

// Uses kite_settings(request.app) as it is at the call. Takes the host command
// lock; pass the request as a named value (g++ 12).
boost::asio::awaitable<std::expected<KiteConnected, std::string>> kite_connect(KiteConnectRequest request);

}  // namespace corvane::brokers

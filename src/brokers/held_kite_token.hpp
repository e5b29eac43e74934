#pragma once
// A Kite session the host holds: the API key and the access token, and the
// process-wide list of sessions whose revocation Kite did not confirm. The list
// does not survive a restart; the pending-revocation records do.
#include <compare>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane::brokers {

struct HeldKiteToken {
  std::string api_key;
  std::string access_token;
  // Ordered by API key, then access token.
  friend auto operator<=>(const HeldKiteToken&, const HeldKiteToken&) = default;
};

// (api_key, access_token) when the record is an object whose "credentials"
// object holds both as non-empty strings.
std::optional<HeldKiteToken> held_kite_token(const nlohmann::json& record);

// {"drop":{"portfolio":["PORTFOLIO_KITE_ACCESS_TOKEN"]}}: the runtime
// configuration that makes the research core forget the Kite token.
nlohmann::json kite_token_drop_payload();

// The cleanup's lock text; the list's lock is a plain mutex, so it never shows.
inline constexpr std::string_view kBrokerCleanupLocked = "Broker cleanup is locked.";

class UnconfirmedKiteSessions {
 public:
  // Appends the pair unless an equal one is listed; true when it was appended.
  bool append_unless_present(HeldKiteToken token);
  std::vector<HeldKiteToken> copy() const;
  // Removes every listed pair equal to one of these.
  void remove(const std::vector<HeldKiteToken>& tokens);

 private:
  mutable std::mutex mutex_;
  std::vector<HeldKiteToken> tokens_;  // under mutex_, in order of arrival
};

// The process's list, empty at start.
UnconfirmedKiteSessions& unconfirmed_kite_sessions();

}  // namespace corvane::brokers

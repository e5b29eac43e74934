#pragma once
// What an all-Zerodha cleanup must retire: the Zerodha records of the broker
// service and every Kite session the host holds (the legacy vault keys, the
// records' credentials, the unconfirmed sessions of this process). Each
// session is revoked once however many places hold it.
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "brokers/core_broker_connections.hpp"
#include "brokers/held_kite_token.hpp"

namespace corvane::brokers {

inline constexpr std::string_view kTokenWithoutKey =
    "A saved Zerodha token has no API key. Restore the key or revoke it in the broker portal.";
inline constexpr std::string_view kRecordUnreadable =
    "A broker vault record is unreadable; cleanup could not inventory every session.";
inline constexpr std::string_view kRecordWithoutIdentity =
    "A saved broker record has no broker identity. Restore the connection metadata before cleanup.";
inline constexpr std::string_view kRecordWithoutCredentials = "A broker record has no credentials.";

struct BrokerRecordEntry {
  std::string name;
  std::string value;
};

struct CleanupInventory {
  std::set<std::string> record_names;  // Zerodha records to delete once everything is confirmed
  std::set<HeldKiteToken> tokens;      // sessions to revoke, in order
  // The pending-revocation records that added each session: worthless once
  // that session is confirmed revoked, so they may go at once.
  std::map<HeldKiteToken, std::set<std::string>> pending_records_by_token;
};

// Whether both texts can travel in a request header: no byte below 0x20 but
// HTAB, and no 0x7F. A session that cannot is unusable by anyone and can never
// be confirmed revoked.
bool kite_session_sendable(const HeldKiteToken& token);

std::expected<CleanupInventory, std::string> inventory_broker_records(
    const std::vector<BrokerRecordEntry>& records, const CoreConnectionMap& core_connections,
    const std::optional<HeldKiteToken>& legacy, const std::vector<HeldKiteToken>& unconfirmed);

}  // namespace corvane::brokers
